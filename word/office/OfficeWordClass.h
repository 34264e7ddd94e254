// Makes the office stand in for Word: registers "Word.Application" and
// installs the tracker of the office processes this program starts.
#pragma once

namespace office {

// "Word.Application" is installed when an office program is found
// ($QUORVEL_OFFICE, else soffice on the PATH, else the default install
// place); each created object drives an office process of its own.
void RegisterOfficeWordClass();

}  // namespace office

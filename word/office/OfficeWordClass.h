// Makes the office stand in for Word: registers "Word.Application" and
// installs the tracker of the office processes this program starts.
#pragma once

#include "word/Dispatch.h"

namespace office {

// A new Word.Application object as the registered class makes it: its own
// office, started at the first member that needs one. For a class that
// hands the object on through a wrapper of its own.
DispatchPtr NewApplicationObject();

// "Word.Application" is installed when an office program is found
// ($QUORVEL_OFFICE, else soffice on the PATH, else the default install
// place); each created object drives an office process of its own.
void RegisterOfficeWordClass();

}  // namespace office

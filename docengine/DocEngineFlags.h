// Flags the binary engine keeps for the length of one repair. The engine
// object owns one and clears it when it is created; the structure reader
// sets the flags it discovers.
#pragma once

struct DocEngineFlags {
    // A drawn-object anchor was seen in the header story.
    bool hasHeaderPicture = false;
};

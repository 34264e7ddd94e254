#include "docengine/TableBuilder.h"

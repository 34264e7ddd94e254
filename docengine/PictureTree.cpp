#include "docengine/PictureTree.h"

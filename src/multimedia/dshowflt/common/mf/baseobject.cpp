#include "baseobject.h"

volatile LONG MFHelpers::BaseObject::ObjectCount = 0;

#include "platform/base/win_types.h"

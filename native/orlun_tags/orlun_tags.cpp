#include "orlun_tags.h"

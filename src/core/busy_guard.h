// The busy state lives beside the one wait that enters it (platform); core code includes it here.
#pragma once

#include "platform/busy_state.h"

// Network command wrappers that turn the network state's values into texts.
#pragma once

#include "runtime/core/basic_string.h"

// "%d" of the sender id of the last network message fetched.
BasicString LastSenderText();

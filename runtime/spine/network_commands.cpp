// Network values as texts.
#include "runtime/spine/network_commands.h"

#include "net/network_state.h"

BasicString LastSenderText() {
  BasicString text;
  text.AssignInt(gLastSenderId);
  return text;
}

// Compiled into every program that links the cross-process layer: installs the local-server activator
// before main, so that CoCreateInstance with CLSCTX_LOCAL_SERVER works without further set-up.
#include "platform/rpc/rpc.h"

namespace {
[[maybe_unused]] const bool vodid_rpc_installed = (vodid::rpc::install(), true);
}

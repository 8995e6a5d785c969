// The exported functions of the calls that use the connection (calls.h):
// each holds the connection while its call runs, so that no disconnection
// closes or frees the driver under it, and a call whose connection ended
// while it ran (a disconnection from another thread, a new connect, the end
// of the process) says so with KVX_ERR_NOT_CONNECTED, whatever its own
// failure was.
#include "calls.h"
#include "session.h"

namespace talvane {
namespace {

template <typename Call>
uint32_t whileConnected(Call call) {
    const ConnectionUse use;
    if (!use)
        return KVX_ERR_NOT_CONNECTED;  // the connection is ending
    const uint32_t result = call();
    return use.ended() ? uint32_t{KVX_ERR_NOT_CONNECTED} : result;
}

}  // namespace
}  // namespace talvane

extern "C" {

#define TALVANE_EXPORT_CALL(name, parameters, arguments)                                \
    TALVANE_API uint32_t name parameters {                                              \
        return talvane::whileConnected([&] { return talvane::calls::name arguments; }); \
    }
TALVANE_CALLS(TALVANE_EXPORT_CALL)
#undef TALVANE_EXPORT_CALL

}  // extern "C"

// The plug-in's exports as a host holds them: one pointer per export of the
// contract's list (QVDP_PLUGIN_EXPORTS), named like the export, and one way
// to bind the exports a host needs. The conduit and the desktop program bind
// their plug-ins through this.
#pragma once

#include "QVDocsPlugin.h"
#include "dynamic_library.h"

#include <string>

namespace qvplugin {

struct PluginExports {
#define QVDP_EXPORT_POINTER(type, name, parameters, hosts) decltype(&::name) name = nullptr;
    QVDP_PLUGIN_EXPORTS(QVDP_EXPORT_POINTER)
#undef QVDP_EXPORT_POINTER
};

// Binds the exports the host (QVDP_HOST_CONDUIT or QVDP_HOST_DESKTOP) needs,
// in list order; false at the first one missing, named in `missing`.
inline bool bindPluginExports(const platform::DynamicLibrary &library, unsigned host, PluginExports &exports,
                              std::string &missing) {
#define QVDP_BIND_EXPORT(type, name, parameters, hosts)                   \
    if ((hosts) & host) {                                                 \
        if (!library.bind(exports.name, #name)) {                         \
            missing = #name;                                              \
            return false;                                                 \
        }                                                                 \
    }
    QVDP_PLUGIN_EXPORTS(QVDP_BIND_EXPORT)
#undef QVDP_BIND_EXPORT
    return true;
}

}  // namespace qvplugin

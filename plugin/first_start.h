// The first start of a program from an installed tree (PapyrineDesk,
// hotsync) registers the installed plug-in, and with it the HotSync
// conduit, as an installer would, when no plug-in is registered. Once per
// machine folder: the plug-in registered so is noted (HKLM
// QVDP_FIRST_START_KEY, QVDP_FIRST_START_VALUE), and a person who
// unregisters it later is not overruled. The build tree registers nothing
// by itself.
#pragma once

#include "install_layout.h"

#include <string>

// The plug-in's file, installed in the library folder.
#define QVDP_PLUGIN_LIBRARY_FILE "libQVDocsPlugin.so"
#define QVDP_FIRST_START_KEY "Software\\Tarvoc\\QVPalmConduit"
#define QVDP_FIRST_START_VALUE "Installed Plugin"

namespace qvplugin {

enum class FirstStart {
    NotInstalled,       // not an installed tree: nothing to do
    AlreadyRegistered,  // a plug-in whose file exists is registered
    DoneBefore,         // this plug-in was registered by a first start before
    Registered,         // registered now
    Failed,             // the plug-in could not be loaded or registered
};

struct FirstStartResult {
    FirstStart outcome = FirstStart::NotInstalled;
    std::string plugin;   // the installed plug-in's file
    std::string problem;  // why it failed
};

// For the installation `layout` (the plug-in in its library folder).
FirstStartResult registerInstalledPlugin(const platform::InstallLayout &layout);
// For the running program's installation; a failure is written to standard
// error with `program` as its prefix.
FirstStartResult registerInstalledPluginAtStart(const char *program);

}  // namespace qvplugin

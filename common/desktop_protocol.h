// The agreement between the desktop program's window and the programs that
// talk to it (the HotSync conduit, a second start of the desktop program,
// "Send To Papyrine"): the names of the named objects and of the window
// class, and the window messages with their Windows numbers. Both sides
// take every name from here.
//
// The HotSync handshake (manual-reset events):
//   kConduitFinishedEvent     made by the conduit first, signalled at the end
//                             of its run
//   kConduitWantsStartEvent   held by a running desktop program; the conduit
//                             creates (signalled) or signals it to ask
//   kConduitCanStartEvent     the desktop program allows the run
//   kConduitCantStartEvent    the desktop program refuses it
//   kConduitWindowOpenEvent   the desktop program's own: its HotSync window is up
//   kEndConduitThreadEvent    the desktop program's own: its handshake thread ends
// A desktop program that does not answer within kConduitAnswerTimeoutMs refuses.
#pragma once

#include <array>
#include <cstdint>

namespace qv::protocol {

inline constexpr char kConduitFinishedEvent[] = "QVDP_COND_FINISHED";
inline constexpr char kConduitWantsStartEvent[] = "QVDP_COND_WANTS_START";
inline constexpr char kConduitCanStartEvent[] = "QVDP_COND_CAN_START";
inline constexpr char kConduitCantStartEvent[] = "QVDP_COND_CANT_START";
inline constexpr char kConduitWindowOpenEvent[] = "QVDP_MDOPENED";
inline constexpr char kEndConduitThreadEvent[] = "QVDP_END_CONDUIT_COMM_THREAD";
inline constexpr uint32_t kConduitAnswerTimeoutMs = 10000;

// The one desktop program of a user holds this mutex from start to exit.
inline constexpr char kDesktopInstanceMutex[] = "TarvocPapyrineMutex";
// The class of the desktop program's main window, which messages go to.
inline constexpr char kDesktopWindowClass[] = "TQVPapyrineMainForm";

// Messages the main window accepts, with their Windows numbers.
inline constexpr uint32_t kWmUser = 0x0400;
inline constexpr uint32_t kWmClose = 0x0010;
// The conduit wants to run: the window stands aside (shows its HotSync window).
inline constexpr uint32_t kShowConduitWindowMessage = kWmUser + 13;
// A run ended: lParam is the id of the Palm user whose lists to read again.
inline constexpr uint32_t kReloadUserMessage = kWmUser + 14;
inline constexpr uint32_t kDamagedInstallationMessage = kWmUser + 15;
inline constexpr uint32_t kAddFileListMessage = kWmUser + 16;
inline constexpr uint32_t kAddPendingFilesMessage = kWmUser + 17;
inline constexpr uint32_t kRestoreMessage = kWmUser + 19;
inline constexpr uint32_t kSelectFirstRowMessage = kWmUser + 20;
inline constexpr uint32_t kInstallDemoFilesMessage = kWmUser + 21;

// The copy-data block of a hand-over (dwData 0) starts with this marker,
// {89D62F82-D9AB-49C9-AC66-7977DB89DB2B} in its memory form.
inline constexpr std::array<uint8_t, 16> kHandOverMarker = {0x82, 0x2F, 0xD6, 0x89, 0xAB, 0xD9, 0xC9, 0x49,
                                                            0xAC, 0x66, 0x79, 0x77, 0xDB, 0x89, 0xDB, 0x2B};

}  // namespace qv::protocol

// The texts and addresses of the desktop window that more than one of its
// parts shows.
#pragma once

namespace desk {

// Texts shared by several parts of the desktop window: the version and the titles built from it,
// the product and maker names, the legal notice, default contact and host values, the message for
// a damaged installation, the guide's file and the message when it cannot be opened, and the
// prompts shown in the empty RAM and card lists.
constexpr char kVersion[] = "7.30";
constexpr char kApplicationTitle[] = "Papyrine 7.30";
constexpr char kCaption[] = "Tarvoc Papyrine 7.30";
constexpr char kProductName[] = "Tarvoc Papyrine";
constexpr char kMakerName[] = "Tarvoc Software";
constexpr char kLegalNotice[] =
    "Copyright (C) Tarvoc Software. This program is protected by copyright law. Unauthorized reproduction or "
    "distribution of this program, or any portion of it, is not permitted.";
constexpr char kDefaultWebSite[] = "https://www.tarvoc.example/";
constexpr char kDefaultSupport[] = "support@tarvoc.example";
constexpr char kDefaultFtpHost[] = "ftp.tarvoc.example";
// Carries a %1 placeholder, so the caller must substitute a name before showing it.
constexpr char kDamagedInstallation[] =
    "The installation of %1 is incomplete or damaged. \n\rPlease reinstall the application.";
constexpr char kGuideMissing[] =
    "Failed to open the user's guide for the program. Please check whether you have Acrobat Reader installed on "
    "your computer.";
constexpr char kGuideFile[] = "papyrine-desk-guide.html";
// The RAM and card prompts differ only in their last word, so each list keeps its own text.
constexpr char kRamEmptyText[] = "Drag and Drop files here to add them to your Palm Device";
constexpr char kCardEmptyText[] = "Drag and Drop files here to add them to your Palm Card";
constexpr char kNoFileSelected[] = "No File Selected";

}  // namespace desk

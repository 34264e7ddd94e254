// The ids the wizard's windows know each other's commands and controls by.
#pragma once

namespace wizard {

// Commands the main frame answers by showing another page.
enum StepCommand : int {
    kShowFileSelection = 120,
    kShowRepair = 368,
    kShowSave = 375,
};

// The window ids of the three pages.
enum PageId : int {
    kFileSelectionPage = 1013,
    kRepairPage = 1014,
    kSavePage = 1016,
};

// Controls of the page frame every page builds.
enum FrameControl : int {
    kLogo = 365,
    kHelpMenuButton = 108,
    kFaqButton = 348,
    kSocialLink = 350,
    kTipsBar = 343,
    kStartButton = 120,
};

// Commands of the help menu.
enum MenuCommand : int {
    kHelp = 40011,
    kUpdate = 40012,
    kAbout = 40013,
    kSupport = 40014,
    kFirstLanguage = 40043,
    kLastLanguage = 40047,
};

// Controls of the pages themselves.
enum PageControl : int {
    kPathBox = 369,
    kBrowseButton = 367,
    kRepairButton = 368,
    kProgressBar = 370,
    kCancelButton = 371,
    kAnimation = 1048,
    kSaveButton = 373,
    kTargetBox = 376,
    kSummaryText = 377,
    kPreviewButton = 378,
    kFormatBox = 379,
    kSavingText = 380,
};

// Pictures (":/png/<id>.png") and the animation.
enum Picture : int {
    kLogoImage = 289,
    kHelpNormal = 109,
    kHelpHot = 257,
    kHelpPressed = 110,
    kFaqImage = 233,
    kSocialImage = 276,
    kTipsImage = 235,
    kStartNormal = 313,
    kStartEnabled = 112,
    kStartHot = 111,
    kStartPressed = 113,
    kSmallNormal = 311,
    kSmallHot = 310,
    kSmallPressed = 312,
    kRepairNormal = 315,
    kRepairHot = 314,
    kRepairPressed = 316,
    kSaveNormal = 325,
    kSaveHot = 324,
    kSavePressed = 326,
    kCancelOff = 327,
    kRepairAnimation = 327,
    kMenuHelp = 121,
    kMenuUpdate = 122,
    kMenuAbout = 123,
    kMenuSupport = 124,
    kMenuLanguageActive = 1055,
    kMenuLanguageOther = 299,
};

}  // namespace wizard

#pragma once
// The main window's command ids. The global hotkeys and the notification-area icon fire commands by
// these ids too, so the numbers never change. Three items use the toolkit's standard ids.

namespace sonvela::app::cmd {

inline constexpr int kSignIn = 6001;
inline constexpr int kNewVoxlet = 6002;
inline constexpr int kNewConversation = 6003;
inline constexpr int kSignOut = 6004;
inline constexpr int kBack = 6005;
inline constexpr int kRefresh = 6006;
inline constexpr int kReverseOrder = 6007;
inline constexpr int kNextRegion = 6008;
inline constexpr int kPreviousRegion = 6009;
inline constexpr int kProfile = 6010;
inline constexpr int kBookmarks = 6011;
inline constexpr int kPlaylists = 6012;
inline constexpr int kGames = 6013;
inline constexpr int kBubbles = 6014;
inline constexpr int kFollowRequests = 6015;
inline constexpr int kSearch = 6016;
inline constexpr int kPlayPause = 6017;
inline constexpr int kStop = 6018;
inline constexpr int kSkipBack = 6019;
inline constexpr int kSkipForward = 6020;
inline constexpr int kNextInQueue = 6021;
inline constexpr int kPreviousInQueue = 6022;
inline constexpr int kVolumeUp = 6023;
inline constexpr int kVolumeDown = 6024;
inline constexpr int kWhatsPlaying = 6025;
inline constexpr int kFaster = 6026;
inline constexpr int kSlower = 6027;
inline constexpr int kSpeedFirst = 6028; ///< 6028..6034, one per speed step in ascending order
inline constexpr int kSpeedLast = 6034;
inline constexpr int kMute = 6035;
inline constexpr int kRaiseHand = 6036;
inline constexpr int kWhoIsSpeaking = 6037;
inline constexpr int kSpatialAudio = 6038;
inline constexpr int kAudioSettings = 6039;
inline constexpr int kShowMixer = 6040;
inline constexpr int kSendExtraSources = 6041;
inline constexpr int kStartGame = 6042;
inline constexpr int kGameTable = 6043;
inline constexpr int kHangoutVolumeUp = 6044;
inline constexpr int kHangoutVolumeDown = 6045;
inline constexpr int kNewHangout = 6046;
inline constexpr int kEditHangout = 6047;
inline constexpr int kLeaveHangout = 6048;
inline constexpr int kEndHangout = 6049;
inline constexpr int kHelp = 6050;
inline constexpr int kSendReport = 6051;
inline constexpr int kCheckUpdates = 6052;
inline constexpr int kLicences = 6053;
inline constexpr int kHideWindow = 6054;
inline constexpr int kTabFirst = 6056; ///< 6056..6059, one per tab in tab order
inline constexpr int kTabLast = 6059;

// The toolkit's standard ids (wxID_PREFERENCES, wxID_EXIT, wxID_ABOUT), spelled out so that this
// header needs no toolkit include.
inline constexpr int kSettings = 5022;
inline constexpr int kExit = 5006;
inline constexpr int kAbout = 5014;

} // namespace sonvela::app::cmd

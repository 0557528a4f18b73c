#pragma once
// The room layer's numbered values. The numbers are the ones the room's callers test for, so they
// stay fixed: an audio track is kind 1, a microphone source 2.

#include <cstdint>

namespace sonvela::rtc {

enum class TrackKind : int { Unknown = 0, Audio = 1, Video = 2 };
enum class TrackSource : int {
    Unknown = 0,
    Camera = 1,
    Microphone = 2,
    ScreenShare = 3,
    ScreenShareAudio = 4
};

/// Why a room was left. 1 is the client's own leave; 2, 4, 5 and 10 end a hangout for a reason.
enum class DisconnectReason : int {
    Unknown = 0,
    ClientInitiated = 1,
    DuplicateIdentity = 2,
    ServerShutdown = 3,
    ParticipantRemoved = 4,
    RoomDeleted = 5,
    StateMismatch = 6,
    JoinFailure = 7,
    Migration = 8,
    SignalClose = 9,
    RoomClosed = 10,
};

/// Severity of the layer's own messages; below Warn (4) the forwarder logs a warning, else an error.
enum class LogLevel : int { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

} // namespace sonvela::rtc

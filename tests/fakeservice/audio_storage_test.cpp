// Uploads kept in a folder outlive the service that took them: a complete file is served by the
// next run, and the parts one run received are joined by the next when the upload completes there.

#include "fakeservice/audio_storage.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace sonvela::fakeservice {
namespace {

TEST(KeptAudio, WhatOneRunReceivedTheNextServesAndCompletes) {
    test::TempDir dir;
    {
        AudioStorage first;
        first.keepIn(dir.path());
        first.put("af-1", "whole", "the whole take");
        first.complete("af-1", "take.opus");
        first.put("af-2", "1", "first part, ");
        first.put("af-2", "2", "second part");
    }
    AudioStorage next;
    EXPECT_FALSE(next.file("af-1")) << "in memory, nothing is kept";
    next.keepIn(dir.path());
    EXPECT_EQ(next.file("af-1"), "the whole take");
    EXPECT_FALSE(next.file("af-2")) << "not complete yet";
    next.put("af-2", "3", ", third");
    next.complete("af-2", "take.opus");
    EXPECT_EQ(next.file("af-2"), "first part, second part, third");
    // The parts went once joined; an id that is not the service's own names no file.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
    EXPECT_FALSE(next.file(".."));
    EXPECT_FALSE(next.file("af-9"));
}

} // namespace
} // namespace sonvela::fakeservice

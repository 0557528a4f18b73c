#pragma once
// Which of the shared voxlet items end a voxlet's menu: they depend only on who is signed in, who
// wrote the voxlet and whether the member may remove it from its bubble.

#include "sdk/models/voxlet.h"

#include <string>
#include <vector>

namespace sonvela::ui {

enum class VoxletMenuItem { AddToPlaylist, Pin, SaveAudio, Edit, Delete, RemoveFromBubble, Report };

/// The member's own voxlet: a non-empty id equal to the author's.
bool isOwnVoxlet(const std::string& me, const sdk::models::Voxlet& voxlet);
/// The items in menu order; none for a guest.
std::vector<VoxletMenuItem> voxletMenuItems(bool signedIn, const std::string& me,
                                            const sdk::models::Voxlet& voxlet, bool bubbleModerator);
/// The spoken outcome of a pin request: the answer says which way it went.
std::string pinOutcomeText(bool isPinned);
/// "Delete "title"? This can't be undone." with the trimmed title.
std::string deleteQuestion(const sdk::models::Voxlet& voxlet);
/// "Remove "title" from bubble? Its author isn't told, and this can't be undone."
std::string removeQuestion(const sdk::models::Voxlet& voxlet);

} // namespace sonvela::ui

#include "ui/feeds/feed_events.h"

#include "realtime/event.h"

namespace sonvela::ui {

namespace {
std::string stringField(const nlohmann::json& data, const char* key) {
    if (!data.is_object())
        return {};
    const auto it = data.find(key);
    return it != data.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool announcesNew(FeedKind kind, const std::string& id, const realtime::Event& event) {
    const bool anyNew = event.type == kVoxletNewEvent || event.type == kVoxletNewFollowingEvent;
    switch (kind) {
    case FeedKind::Latest:
        return event.type == kVoxletNewEvent;
    case FeedKind::Following:
        return event.type == kVoxletNewFollowingEvent;
    case FeedKind::User:
        return anyNew && stringField(event.data, "author_id") == id;
    default:
        return false;
    }
}
} // namespace

FeedEventAction feedEventAction(FeedKind kind, const std::string& id, const realtime::Event& event) {
    FeedEventAction action;
    action.publicId = stringField(event.data, "voxlet_public_id");
    if (announcesNew(kind, id, event))
        action.kind = FeedEventAction::MergeNewest;
    else if (event.type == kVoxletDeleteEvent)
        action.kind = FeedEventAction::Remove;
    else if (event.type == kVoxletUpdateEvent)
        action.kind = FeedEventAction::Reread;
    return action;
}

} // namespace sonvela::ui

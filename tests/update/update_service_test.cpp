#include "update_fixture.h"

#include "update/update_service.h"

#include "api/http/curl_transport.h"
#include "app/core/executor.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>

namespace sonvela::test {
namespace {

namespace sk = swapkeeper;

update::UpdateServiceConfig configFor(UpdateFixture& fixture) {
    update::UpdateServiceConfig config;
    config.http = std::make_shared<http::CurlTransport>();
    config.manifestUrl = fixture.server.url() + "/update.json";
    config.publicKey = fixture.signer.publicKeyBase64();
    config.allowLoopbackHttp = true;
    config.userWorkspace = fixture.userWorkspace;
    return config;
}

TEST(UpdateService, AnInstallWithoutItsDescriptionHasNoService) {
    UpdateFixture fixture;
    std::filesystem::remove(fixture.install / "swapkeeper.json");
    UiQueue ui;
    Executor executor(ui.poster(), 1);
    EXPECT_EQ(update::UpdateService::create(executor, "0.4.10", fixture.install, configFor(fixture)),
              nullptr);
}

TEST(UpdateService, ChecksThenFetchesOneJobAtATime) {
    UpdateFixture fixture;
    auto files = fixture.soundPackageFiles("0.5.0");
    files["data.bin"] = std::string(400000, 'y');
    fixture.publish("0.5.0", makeZip(files));
    UiQueue ui;
    Executor executor(ui.poster(), 3);
    auto service = update::UpdateService::create(executor, "0.4.10", fixture.install, configFor(fixture));
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(service->startup().ready);

    std::optional<sk::Result<sk::CheckResult>> checked;
    ASSERT_TRUE(service->check([&](sk::Result<sk::CheckResult> result) { checked = std::move(result); }));
    EXPECT_TRUE(service->isBusy());
    EXPECT_FALSE(service->check([](sk::Result<sk::CheckResult>) { ADD_FAILURE() << "a second check ran"; }));
    ASSERT_TRUE(ui.runUntil([&] { return checked.has_value(); }));
    ASSERT_TRUE(*checked) << checked->error().message;
    ASSERT_TRUE(checked->value().update);
    EXPECT_FALSE(service->isBusy());

    std::vector<sk::Progress> progress;
    std::optional<sk::Result<sk::PreparedUpdate>> prepared;
    ASSERT_TRUE(service->fetch(
        *checked->value().update, [&](sk::Progress p) { progress.push_back(p); },
        [&](sk::Result<sk::PreparedUpdate> result) { prepared = std::move(result); }));
    ASSERT_TRUE(ui.runUntil([&] { return prepared.has_value(); }));
    ASSERT_TRUE(*prepared) << prepared->error().message;
    EXPECT_EQ(prepared->value().to, "0.5.0");
    ASSERT_FALSE(progress.empty());
    // At most one report per whole percent and stage.
    EXPECT_LE(progress.size(), 303u);
    auto again = service->startup();
    ASSERT_TRUE(again.ready);
    EXPECT_EQ(again.ready->id, prepared->value().id);
    service->stop();
}

} // namespace
} // namespace sonvela::test

// Table canvases painted into bitmaps under Xvfb, checked by a few pixels: the felt against a plain
// table, the veil over an unavailable piece, the refusal colour, and pieces drawn where their hit
// rectangles lie at 144 DPI. Then a live canvas: presses reach the view by index.
#include "ui/games/table_canvas.h"
#include "ui/games/table_canvas_paint.h"
#include "ui/games/table_canvas_palette.h"

#include "support/screen_reader.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"
#include "test_frame.h"
#include "ui/games/table_canvas_metrics.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

games::Piece chip(std::string id, bool selectable) {
    games::Piece p;
    p.id = id;
    p.kind = "mark";
    p.face = "X";
    p.selectable = selectable;
    return p;
}

games::Piece cardWithId(std::string id, std::string value) {
    games::Piece p;
    p.id = id;
    p.kind = "card";
    p.value = std::move(value);
    return p;
}

struct Painted {
    wxImage image;
    CanvasLayout laid;
};

/// Lays out and paints a zone canvas of the width at the scale, as the canvas window would.
Painted paintZone(const ZoneScene& zone, int width, double scale, const TablePalette& palette) {
    wxBitmap scratch(1, 1);
    wxMemoryDC measureDc(scratch);
    const auto measure = dcMeasure(measureDc, scale);
    Painted out;
    out.laid = layoutCanvas(measure, TableCanvasKind::Zone, width, zone, 0, {});
    wxBitmap bitmap(width, out.laid.height, 24);
    {
        wxMemoryDC dc(bitmap);
        CanvasPicture picture;
        picture.laid = &out.laid;
        picture.zone = &zone;
        picture.background = wxColour(10, 20, 30);
        paintTableCanvas(dc, wxSize(width, out.laid.height), dcMeasure(dc, scale), palette, picture);
    }
    out.image = bitmap.ConvertToImage();
    return out;
}

wxColour pixel(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

ZoneScene stacked(int surface, std::vector<games::Piece> pieces) {
    ZoneScene zone;
    zone.zone.id = "hand";
    zone.zone.label = "Hand";
    zone.zone.pieces = std::move(pieces);
    zone.strip.inStrip = true;
    zone.strip.first = true;
    zone.strip.last = true;
    zone.strip.surface = surface;
    return zone;
}

bool greenish(const wxColour& c) {
    return c.Green() > c.Red() + 20 && c.Green() > c.Blue() + 10;
}

TEST(TableCanvasPaint, FeltAgainstPlainAndTheVeil) {
    const auto palette = TablePalette::make(false, false);
    const auto felt = paintZone(stacked(1, {chip("a", true)}), 400, 1.0, palette);
    const auto plain = paintZone(stacked(0, {chip("a", true)}), 400, 1.0, palette);
    // A point on the table top away from the caption and pieces.
    const int x = 30, y = felt.laid.height - 8;
    EXPECT_TRUE(greenish(pixel(felt.image, x, y))) << pixel(felt.image, x, y).GetAsString();
    EXPECT_EQ(pixel(plain.image, x, y), palette[TableColour::plainSurface]);
    // Outside the rounded table top the parent's colour shows.
    EXPECT_EQ(pixel(felt.image, 0, 0), wxColour(10, 20, 30));

    auto choosing = stacked(0, {chip("a", true), chip("b", false)});
    choosing.choosing = true;
    const auto veiled = paintZone(choosing, 400, 1.0, palette);
    ASSERT_EQ(veiled.laid.targets.size(), 2u);
    // The chip's body near its corner, where no letter is drawn.
    auto body = [&](std::size_t i) {
        const auto& r = veiled.laid.targets[i].rect;
        return pixel(veiled.image, r.x + 8, r.y + 8);
    };
    EXPECT_EQ(body(0), palette[TableColour::chipFace]);
    const wxColour dim = body(1);
    const wxColour face = palette[TableColour::chipFace];
    // Black at alpha 97 over the chip face: each channel about 62 % of the face's.
    EXPECT_NEAR(dim.Red(), face.Red() * 0.62, 3);
    EXPECT_NEAR(dim.Blue(), face.Blue() * 0.62, 3);
}

TEST(TableCanvasPaint, RefusalColourFollowsHighContrast) {
    const auto saved = tablePalette();
    tablePalette() = TablePalette::make(false, false);
    EXPECT_EQ(refusalColour(), wxColour(0xDC, 0x26, 0x26));
    tablePalette() = TablePalette::make(true, false);
    EXPECT_EQ(refusalColour(), wxColour(0xF8, 0x71, 0x71));
    tablePalette() = TablePalette::make(false, true);
    EXPECT_FALSE(refusalColour().IsOk());
    EXPECT_EQ(veilColour(tablePalette()).Alpha(), 56);
    EXPECT_EQ(veilColour(TablePalette::make(false, false)).Alpha(), 97);
    EXPECT_EQ(TablePalette::make(true, true)[TableColour::boardSurface], *wxBLACK);
    tablePalette() = saved;
}

TEST(TableCanvasPaint, PiecesAndHitRectanglesAgreeAt144Dpi) {
    const auto palette = TablePalette::make(false, false);
    auto zone = stacked(1, {cardWithId("a", "QS"), cardWithId("b", "7H"), cardWithId("c", "KD")});
    const auto at96 = paintZone(zone, 400, 1.0, palette);
    const auto at144 = paintZone(zone, 600, 1.5, palette);
    EXPECT_EQ(at96.laid.scaleWidth, at144.laid.scaleWidth);
    ASSERT_EQ(at144.laid.targets.size(), 3u);
    for (const auto& target : at144.laid.targets) {
        const auto& r = target.rect;
        // Inside each target at the top of its middle the card's white face; just left of it the felt.
        EXPECT_EQ(pixel(at144.image, r.x + r.width / 2, r.y + r.width / 12), palette[TableColour::cardFace])
            << target.index;
        EXPECT_TRUE(greenish(pixel(at144.image, r.x - 6, r.y + r.height / 2))) << target.index;
    }
}

TEST(TableCanvasWindow, NeverTakesFocusAndHandsPressesOnByIndex) {
    TableCanvas* canvas = nullptr;
    auto* frame = frametest::showFrame("Table", [&](wxFrame* f) {
        canvas = new TableCanvas(f, TableCanvas::Kind::Players);
        canvas->SetSize(0, 0, 400, 300);
    });
    std::vector<games::Seat> seats(2);
    seats[0].label = "Ana";
    seats[1].label = "Bot";
    canvas->setSeats(seats);
    EXPECT_FALSE(canvas->AcceptsFocus());
    EXPECT_FALSE(canvas->AcceptsFocusFromKeyboard());
    ASSERT_EQ(canvas->laidOut().targets.size(), 2u);
    EXPECT_EQ(canvas->GetMinSize().y, canvas->laidOut().height);

    std::vector<size_t> activated, menus;
    canvas->onActivate = [&](size_t i) { activated.push_back(i); };
    canvas->onMenu = [&](size_t i) { menus.push_back(i); };
    auto press = [&](wxEventType type, const wxPoint& at) {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(event);
    };
    const auto second = canvas->laidOut().targets[1].rect;
    press(wxEVT_LEFT_DOWN, second.GetPosition() + wxPoint(2, 2));
    press(wxEVT_RIGHT_DOWN, second.GetPosition() + wxPoint(2, 2));
    press(wxEVT_LEFT_DOWN, wxPoint(2, 2)); // the caption is no target
    press(wxEVT_MOTION, second.GetPosition() + wxPoint(2, 2));
    EXPECT_EQ(activated, std::vector<size_t>{1});
    EXPECT_EQ(menus, std::vector<size_t>{1});
    EXPECT_EQ(canvas->hovered(), 1u);
    frametest::closeFrame(frame);
}

// Run once as it is and once with GDK_SCALE=2: on GTK a window's units are already independent of
// the display's scale (FromDIP is the identity), so a canvas that painted at GetDPIScaleFactor
// would draw its pieces twice the size of their hit rectangles. The picture is taken from the X
// server, in its own pixels.
TEST(TableCanvasScale, PaintsWhereItsTargetsLieAtTheDisplayScale) {
    TableCanvas* canvas = nullptr;
    auto* frame = frametest::showFrame("Dice", [&](wxFrame* f) {
        canvas = new TableCanvas(f, TableCanvas::Kind::Zone);
        canvas->SetSize(0, 0, 700, 260);
    });
    ZoneScene scene;
    scene.zone.id = "dice";
    scene.zone.label = "Dice";
    scene.layout.size = games::ZoneSize::large;
    for (int face : {1, 3, 5}) {
        games::Piece die;
        die.id = "d" + std::to_string(face);
        die.kind = "die";
        die.value = face;
        scene.zone.pieces.push_back(die);
    }
    canvas->setZone(scene);
    frame->Raise();
    canvas->Refresh();
    canvas->Update();
    test::pumpPending();

    const double display = canvas->GetDPIScaleFactor();
    const double layout = layoutScale(*canvas);
    EXPECT_DOUBLE_EQ(windowMeasure(*canvas).scale, layout);
    test::TempDir dir;
    test::saveScreenPicture("scale.png", dir.path());
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage screen;
    if (!screen.LoadFile((dir.path() / "scale.png").string(), wxBITMAP_TYPE_PNG)) {
        frametest::closeFrame(frame);
        GTEST_SKIP() << "no picture of the screen (import is missing)";
    }
    // X pixels per window unit: the display's scale where the window's units are DIP, else 1.
    const double physical = std::abs(layout - 1.0) < 1e-9 ? display : 1.0;
    const auto palette = tablePalette();
    const auto& laid = canvas->laidOut();
    ASSERT_EQ(laid.targets.size(), 3u);
    const wxPoint origin = canvas->GetScreenPosition();
    for (const auto& target : laid.targets) {
        // Every face here has a pip at the die's centre.
        const double d = layout * dieSize(games::ZoneSize::large, laid.scaleWidth);
        const double cx = target.rect.x + (target.rect.width - d) / 2 + d / 2, cy = target.rect.y + d / 2;
        EXPECT_EQ(hitTest(laid.targets, wxPoint(static_cast<int>(cx), static_cast<int>(cy))), target.index);
        const int x = static_cast<int>((origin.x + cx) * physical),
                  y = static_cast<int>((origin.y + cy) * physical);
        ASSERT_TRUE(x < screen.GetWidth() && y < screen.GetHeight());
        const wxColour seen(screen.GetRed(x, y), screen.GetGreen(x, y), screen.GetBlue(x, y));
        EXPECT_EQ(seen, palette[TableColour::ink])
            << "die " << target.index << " at display scale " << display;
        // A quarter of the die's side right of its centre is the die's face, not the next pip.
        const int fx = static_cast<int>((origin.x + cx + d / 4) * physical);
        const wxColour face(screen.GetRed(fx, y), screen.GetGreen(fx, y), screen.GetBlue(fx, y));
        EXPECT_EQ(face, palette[TableColour::cardFace]) << "die " << target.index;
    }
    frametest::closeFrame(frame);
}

} // namespace
} // namespace sonvela::ui

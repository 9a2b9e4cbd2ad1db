#pragma once

#include "model/Point3.h"

#include <QImage>
#include <QRect>

#include <array>
#include <optional>
#include <vector>

class GdiPainter;
struct Battlefield;

// The picture of one battle step, drawn from the battle's battlefield (the
// registry, the aircraft and the missiles; nullptr: no battle, the empty map)
// with the map transforms of MapGeometry.h. `client` is the dialog's client
// rectangle.
void drawScene(GdiPainter& dc, const QRect& client, const Battlefield* field);

// The off-screen picture a battle draws its steps into: as wide as the client
// area less the right margin, as high as it less the bottom margin, white.
QImage newBattleImage();
QSize battleImageSize();

// Draws the battle on `field` (nullptr: none) into `image` (from
// newBattleImage()) for the current map geometry: one step's picture, as the
// battle thread makes it.
void drawBattleImage(QImage& image, const Battlefield* field);

// The picture a battle draws its steps into, from newBattleImage(). After each
// draw() it is exactly what drawBattleImage() would have made of it, but a step
// redraws only what can have changed: the fixed items (the map, the units on
// the ground, the axes) are kept in a layer of their own and drawn again only
// when one of them changes; each step copies the layer back where the previous
// step drew aircraft and missiles, then draws the new ones. An aircraft is
// drawn once per look, into a sprite, which each step copies into place: the
// painter's shapes on whole pixels come out the same wherever they stand.
class BattleScene {
public:
    BattleScene();

    // Draws the battle on `field` (nullptr: none) for the current map
    // geometry: one step's picture, as the battle thread makes it.
    void draw(const Battlefield* field);
    const QImage& image() const { return image_; }
    // Where the last draw() may have changed the picture: outside these
    // rectangles (inside the picture) it is as the draw before left it.
    const std::vector<QRect>& changed() const { return changed_; }

private:
    // Everything the fixed items are drawn from.
    struct Site {
        bool shown = false;
        Point3 position;
        bool ready = false;
        double sectorCentre = 0.0;
        double range = 0.0;  // the firing zone's outer edge
        bool operator==(const Site&) const = default;
    };
    struct FixedItems {
        int clientWidth = 0;
        int clientHeight = 0;
        std::array<int, 7> margins{};  // left, top, right, bottom, half width, half height, pixel scale
        bool battle = false;
        bool radarShown = false;
        Point3 radar;
        double radarRange = 0.0;
        std::array<Site, 2> sites;  // ZRK-M, ZRK-S
        bool objectShown = false;
        Point3 object;
        Point3 bomberBase;
        Point3 fighterBase;
        bool airfieldShown = false;
        Point3 airfield;
        bool operator==(const FixedItems&) const = default;
    };
    static FixedItems fixedItemsNow(const Battlefield* field);
    void redrawFixedLayer(const FixedItems& fixed, const QRect& client, const Battlefield* field);
    // Whether both were drawn with the same map geometry, and both in a battle.
    static bool sameGeometry(const FixedItems& a, const FixedItems& b);
    // Rectangles that hold every pixel of the fixed items that differ
    // between a and b, as either draws them (the same geometry in both).
    static std::vector<QRect> differingItemBounds(const FixedItems& a, const FixedItems& b);

    // One look of an aircraft, drawn around the pixel (centre, centre); the
    // pixels it did not draw hold a mark colour.
    struct Sprite {
        QImage pixels;
        int centre = 0;
        QRect drawn;  // the pixels drawn, relative to the aircraft's own pixel
    };
    static Sprite makeSprite(int lookIndex);
    // Copies the drawn pixels of `sprite` with its centre on (x, y).
    void stamp(const Sprite& sprite, int x, int y);
    // The aircraft and missiles, remembered in moved_.
    void drawMovingItems(const Battlefield& field);

    QImage image_;
    QImage fixedLayer_;                     // the map area with only the fixed items
    std::optional<FixedItems> layerShows_;  // what fixedLayer_ was drawn from
    bool fixedOutsideMap_ = false;          // some fixed item reaches past the map area
    bool wholeMapStale_ = true;             // the map area must be copied whole
    std::vector<QRect> layerChanges_;       // else where the layer must be copied
    std::vector<QRect> moved_;              // where the previous step drew over the layer
    std::array<Sprite, 6> sprites_;         // by the aircraft's look
    std::vector<QRect> changed_;
};

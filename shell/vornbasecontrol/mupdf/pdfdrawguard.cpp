#include "mupdf/pdfdrawguard.h"

#include <mupdf/pdf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace {

// MuPDF paints a mesh shading (types 4 to 7) triangle by triangle within one
// "sh", and splits each patch of types 6 and 7 into 128 triangles. A
// triangle costs a fixed setup and then its pixels, some 5 ns each: a
// gradient mesh of a report covers its chart once or a few times, while
// 40,000 triangles each as large as the page, 3 KB of file, take 7 s on a
// page of 300 x 300 pixels. A mesh is refused before it is painted when it
// has more triangles than this (a third of a second of setup alone) ...
constexpr std::int64_t kMaxShadeTriangles = 500000;
// ... or when its triangles, each clipped to the part of the page it can
// reach, cover more pixels than this: 29 pages of A4 at the open zoom, a
// few tenths of a second.
constexpr double kMaxShadePixels = 32.0 * 1024 * 1024;
// Decoding an image goes through every sample it stores, whatever size it is
// drawn at (an inflated image is decoded whole and scaled down as it is
// read), at about 3.5 ns a byte and at least 1 ns a pixel: 400 KB of file
// may hold a 20000 x 20000 grey image that takes 1.4 s. An image is refused
// before it is decoded when its samples (width x height x components x bits
// per component / 8, and at least a byte a pixel, with those of its soft
// mask) pass this; a 6500 x 6500 RGB picture or a 600 dpi scan of an A4
// page, grey or colour, stays within it.
constexpr double kMaxImageDecodeBytes = 128.0 * 1024 * 1024;
// A soft mask may carry its own; no file needs more than a couple.
constexpr int kMaxMaskDepth = 4;
// MuPDF fills, strokes or clips with one path in one command, stepping each
// of its edges (a stroke's outline: both sides of each segment and dash,
// and their joins) down every row of pixels it crosses, several times a
// row for its anti-aliasing, and keeping the edges that cross a row sorted;
// a path of 40,000 segments from the top of a page to its bottom takes
// seconds, 200,000 minutes, in a few kilobytes of file. A path is refused
// before it is painted when it has more edges than this (each curve counted
// as the pieces MuPDF flattens it into, each dash as its four sides), some
// two tenths of a second of the short edges of dashes ...
constexpr std::int64_t kMaxPathEdges = 250000;
// ... or when its edges, each counted once for every row of the page image
// it crosses, pass this: some 800 edges from the top of an A4 page to its
// bottom at the open zoom, under two tenths of a second. The lines of a
// chart, or the outline of a map, cross a few rows each.
constexpr double kMaxPathEdgeRows = 1024.0 * 1024;
// MuPDF flattens a curve into pieces that stray at most this far from it,
// and into at most this many; it draws dashes shorter than half a pixel as a
// solid line.
constexpr float kFlatnessPixels = 0.3f;
constexpr int kMaxCurvePieces = 256;
constexpr float kMinDashPeriodPixels = 0.5f;
// The commands of one text's Type 3 glyphs together, each shown, and those
// of every run of a page's glyphs: a glyph that paints in the text's colour,
// or is drawn large, is drawn from its content each time it is shown, all
// within the text's one command. A page of a few thousand glyphs of a few
// shapes each stays well within it.
constexpr std::int64_t kMaxType3Commands = 50000;
// ... and the pixels their shapes cover, at most the same as a mesh's.
constexpr double kMaxType3Pixels = kMaxShadePixels;

struct GuardDevice
{
    fz_device base;
    PdfDrawGuard *guard;
};

PdfDrawGuard &guardOf(fz_device *dev)
{
    return *reinterpret_cast<GuardDevice *>(dev)->guard;
}

bool stopped(const PdfDrawGuard &guard)
{
    const PdfDrawGuard &page = guard.glyphPage ? *guard.glyphPage : guard;
    return (guard.cookie->abort && !page.measuringFonts) || !guard.refusal.empty() || !page.refusal.empty();
}

// Stops the operator under way with MuPDF's abort, which its interpreter
// passes up through forms and glyphs (and MuPDF then ignores the device);
// the page will not be shown.
[[noreturn]] void refuse(fz_context *ctx, PdfDrawGuard &guard, std::string reason)
{
    // What a glyph's own device is given refuses the page it is drawn for.
    PdfDrawGuard &refused = guard.glyphPage ? *guard.glyphPage : guard;
    if (refused.refusal.empty())
        refused.refusal = std::move(reason);
    guard.cookie->abort = 1;
    fz_throw(ctx, FZ_ERROR_ABORT, "page too costly to draw");
}

// Every command is let through only while the page goes on: a glyph's
// content runs where the interpreter looks at no cookie.
void goOn(fz_context *ctx, const PdfDrawGuard &guard)
{
    if (stopped(guard))
        fz_throw(ctx, FZ_ERROR_ABORT, "page drawing stopped");
}

// As goOn, within a run of one of page's glyphs.
void goOnInGlyph(fz_context *ctx, PdfDrawGuard &page)
{
    if (stopped(page) && page.refusal.empty())
        page.stoppedInGlyph = true;
    goOn(ctx, page);
}

// Counts one painting command, whose shapes cover pixels. A guard that only
// checks a Type 3 glyph holds that glyph alone to what a whole text may
// draw; the commands of a glyph's run count against what the page's glyphs
// may draw together.
bool budgetLeft(fz_context *ctx, PdfDrawGuard &guard, double pixels = 0)
{
    if (guard.glyphDepth > 0)
        goOnInGlyph(ctx, guard.glyphPage ? *guard.glyphPage : guard);
    goOn(ctx, guard);
    ++guard.commands;
    guard.pathPixels += pixels;
    if (!guard.target && (guard.commands > kMaxType3Commands || guard.pathPixels > kMaxType3Pixels))
        refuse(ctx, guard, "more than " + std::to_string(kMaxType3Commands) + " commands or "
                               + std::to_string(std::int64_t(kMaxType3Pixels)) + " pixels of shapes");
    if (guard.glyphDepth > 0) {
        PdfDrawGuard &page = guard.glyphPage ? *guard.glyphPage : guard;
        ++page.glyphCommands;
        page.glyphPixels += pixels;
        if (page.glyphCommands > kMaxType3Commands || page.glyphPixels > kMaxType3Pixels)
            refuse(ctx, page, "Type 3 glyphs that draw more than " + std::to_string(kMaxType3Commands)
                                  + " commands or " + std::to_string(std::int64_t(kMaxType3Pixels))
                                  + " pixels of shapes");
    }
    return true;
}

// What counting a mesh has found so far; filled by countTriangle.
struct MeshCount
{
    fz_rect reach;
    const fz_cookie *cookie;
    std::int64_t triangles;
    double pixels;
    bool tooCostly;
    bool stopped;
};

void countTriangle(fz_context *ctx, void *arg, fz_vertex *a, fz_vertex *b, fz_vertex *c)
{
    auto *count = static_cast<MeshCount *>(arg);
    ++count->triangles;
    const double area = std::fabs(double(b->p.x - a->p.x) * double(c->p.y - a->p.y)
                                  - double(c->p.x - a->p.x) * double(b->p.y - a->p.y))
        / 2;
    fz_rect box = {std::min({a->p.x, b->p.x, c->p.x}), std::min({a->p.y, b->p.y, c->p.y}),
                   std::max({a->p.x, b->p.x, c->p.x}), std::max({a->p.y, b->p.y, c->p.y})};
    box = fz_intersect_rect(box, count->reach);
    const double boxArea = fz_is_empty_rect(box) ? 0.0 : double(box.x1 - box.x0) * double(box.y1 - box.y0);
    // A NaN area (from absurd coordinates) counts as the whole box; a
    // triangle with no box at all paints nothing.
    const double covered = area < boxArea ? area : boxArea;
    count->pixels += covered >= 0 ? covered : 0;
    if (count->triangles > kMaxShadeTriangles || count->pixels > kMaxShadePixels) {
        count->tooCostly = true;
        fz_throw(ctx, FZ_ERROR_ABORT, "mesh shading too costly to paint");
    }
    // Counting a large mesh is itself work the page's time limit covers.
    if ((count->triangles & 0x3ff) == 0 && count->cookie->abort) {
        count->stopped = true;
        fz_throw(ctx, FZ_ERROR_ABORT, "page drawing stopped");
    }
}

// Whether shade, drawn through ctm, may be painted: MuPDF's own tessellation
// of it, counted, without painting a pixel.
bool shadeAffordable(fz_context *ctx, PdfDrawGuard &guard, fz_shade *shade, fz_matrix ctm)
{
    if (shade->type < FZ_MESH_TYPE4 || shade->type > FZ_MESH_TYPE7)
        return true; // painted once over its area, which the page image bounds
    const fz_matrix toPixels = fz_concat(ctm, guard.toPixels);
    MeshCount count = {guard.pixels, guard.cookie, 0, 0.0, false, false};
    MeshCount *counted = &count;
    fz_try(ctx)
    {
        counted->reach = fz_intersect_rect(fz_bound_shade(ctx, shade, toPixels), guard.pixels);
        fz_process_shade(ctx, shade, fz_concat(shade->matrix, toPixels), counted->reach, nullptr, countTriangle,
                         counted);
    }
    fz_catch(ctx)
    {
        // Anything else wrong with the mesh is the draw device's to meet, as
        // it would without the guard; it gets no further than the count did.
    }
    guard.meshTriangles += counted->triangles;
    guard.meshPixels += counted->pixels;
    if (counted->tooCostly)
        refuse(ctx, guard, counted->triangles > kMaxShadeTriangles
                               ? "a mesh shading of more than " + std::to_string(kMaxShadeTriangles) + " triangles"
                               : "a mesh shading that paints more than "
                                   + std::to_string(std::int64_t(kMaxShadePixels)) + " pixels");
    goOn(ctx, guard);
    return true;
}

bool imageAffordable(fz_context *ctx, PdfDrawGuard &guard, const fz_image *image)
{
    double bytes = 0;
    int depth = 0;
    const fz_image *part = image;
    for (; part && depth <= kMaxMaskDepth; part = part->mask, ++depth) {
        const double pixels = double(std::max(part->w, 0)) * double(std::max(part->h, 0));
        bytes += pixels * std::max(1.0, double(part->n) * part->bpc / 8);
    }
    if (part || bytes > kMaxImageDecodeBytes)
        refuse(ctx, guard, "an image of " + std::to_string(image->w) + " x " + std::to_string(image->h)
                               + " pixels, more than " + std::to_string(std::int64_t(kMaxImageDecodeBytes) >> 20)
                               + " MiB to decode");
    return true;
}

fz_device *newGuardDevice(fz_context *ctx, PdfDrawGuard *guard);
void fillPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm, fz_colorspace *cs,
              const float *color, float alpha, fz_color_params params);

bool isGuardDevice(const fz_device *dev)
{
    return dev && dev->fill_path == fillPath;
}

// MuPDF runs each Type 3 glyph's content through its font's runner, the
// same for every font of a PDF file: kept here, and the fonts the guard
// meets run through countedGlyphRun instead.
using GlyphRunner = decltype(fz_font::t3run);
std::atomic<GlyphRunner> g_glyphRunner{nullptr};
// The guard of the page this thread draws, while PdfGlyphRuns lives.
thread_local PdfDrawGuard *t_page = nullptr;

void countedGlyphRun(fz_context *ctx, void *doc, void *resources, fz_buffer *contents, fz_device *dev, fz_matrix ctm,
                     void *gstate, fz_default_colorspaces *spaces)
{
    const GlyphRunner run = g_glyphRunner.load();
    PdfDrawGuard *const page = t_page;
    if (!page || (isGuardDevice(dev) && !guardOf(dev).target)) {
        // Not drawing, or run by a guard that checks the glyph and counts it
        // itself.
        run(ctx, doc, resources, contents, dev, ctm, gstate, spaces);
        return;
    }
    goOnInGlyph(ctx, *page);
    if (isGuardDevice(dev)) {
        // Run straight through a guard that draws (a glyph that paints in the
        // text's colour): what it is given meanwhile is the glyph's.
        PdfDrawGuard *const through = &guardOf(dev);
        ++through->glyphDepth;
        fz_try(ctx)
            run(ctx, doc, resources, contents, dev, ctm, gstate, spaces);
        fz_always(ctx)
            --through->glyphDepth;
        fz_catch(ctx)
            fz_rethrow(ctx);
        return;
    }
    // Drawn by MuPDF's own device, into a glyph image (or measured when the
    // font is loaded): a guard in front of that device counts the glyph's
    // commands against the page's and stops them with it.
    volatile bool failed = false;
    {
        PdfDrawGuard glyph;
        glyph.target = dev;
        glyph.cookie = page->cookie;
        glyph.pixels = page->pixels;
        glyph.glyphDepth = 1;
        glyph.glyphPage = page;
        PdfDrawGuard *const counting = &glyph;
        fz_device *counted = nullptr;
        fz_var(counted);
        fz_try(ctx)
        {
            counted = newGuardDevice(ctx, counting);
            run(ctx, doc, resources, contents, counted, ctm, gstate, spaces);
        }
        fz_always(ctx)
            fz_drop_device(ctx, counted);
        fz_catch(ctx)
            failed = true;
    }
    // Passed on once the guard is gone.
    if (failed)
        fz_rethrow(ctx);
}

void countRunsOf(fz_font *font)
{
    if (!font || !font->t3procs || !font->t3run || font->t3run == countedGlyphRun)
        return;
    GlyphRunner expected = nullptr;
    if (g_glyphRunner.compare_exchange_strong(expected, font->t3run) || expected == font->t3run)
        font->t3run = countedGlyphRun;
}

void countGlyphRuns(const fz_text *text)
{
    for (const fz_text_span *span = text->head; span; span = span->next)
        countRunsOf(span->font);
}

// Runs one Type 3 glyph, drawn through ctm, through a guard that only checks;
// what that guard refuses refuses the page. The glyph is not clipped to the
// page, so that its cost holds wherever it is drawn at that scale.
bool glyphAffordable(fz_context *ctx, PdfDrawGuard &guard, fz_font *font, int gid, fz_matrix ctm,
                     PdfDrawGuard::GlyphCost *cost)
{
    PdfDrawGuard check;
    check.cookie = guard.cookie;
    check.toPixels = guard.toPixels;
    check.pixels = fz_infinite_rect;
    check.checkedGlyphs.swap(guard.checkedGlyphs);
    PdfDrawGuard *const checking = &check;
    fz_device *device = nullptr;
    fz_var(device);
    fz_try(ctx)
    {
        device = newGuardDevice(ctx, checking);
        fz_run_t3_glyph(ctx, font, gid, ctm, device);
    }
    fz_always(ctx)
        fz_drop_device(ctx, device);
    fz_catch(ctx)
    {
        // A glyph that fails here fails the draw device alike.
    }
    guard.checkedGlyphs.swap(check.checkedGlyphs);
    if (!check.refusal.empty())
        refuse(ctx, guard, "a Type 3 glyph with " + check.refusal);
    goOn(ctx, guard);
    cost->triangles = check.meshTriangles;
    cost->pixels = check.meshPixels;
    cost->commands = check.commands;
    cost->shapePixels = check.pathPixels;
    return true;
}

// The draw device draws a Type 3 glyph from the glyph's own content, which
// does not pass through this guard, and does so for each glyph the text
// shows, all within one command. So each glyph is checked beforehand (once
// for each larger scale it is shown at), and what the text's glyphs paint
// together is held to the limits of one mesh, and their commands and the
// pixels their shapes cover to those of one text.
bool textAffordable(fz_context *ctx, PdfDrawGuard &guard, const fz_text *text, fz_matrix ctm)
{
    budgetLeft(ctx, guard);
    countGlyphRuns(text);
    std::int64_t triangles = 0;
    double pixels = 0;
    std::int64_t commands = 0;
    double shapePixels = 0;
    for (const fz_text_span *span = text->head; span; span = span->next) {
        if (!fz_font_t3_procs(ctx, span->font))
            continue;
        for (int i = 0; i < span->len; ++i) {
            const int gid = span->items[i].gid;
            if (gid < 0)
                continue;
            fz_matrix trm = span->trm;
            trm.e = span->items[i].x;
            trm.f = span->items[i].y;
            const fz_matrix glyphCtm = fz_concat(trm, ctm);
            const float scale = fz_matrix_expansion(fz_concat(glyphCtm, guard.toPixels));
            const std::pair<const void *, int> key(span->font, gid);
            auto checked = guard.checkedGlyphs.find(key);
            if (checked == guard.checkedGlyphs.end() || !(scale <= checked->second.scale)) {
                PdfDrawGuard::GlyphCost cost = {scale, 0, 0, 0, 0};
                if (!glyphAffordable(ctx, guard, span->font, gid, glyphCtm, &cost))
                    return false;
                checked = guard.checkedGlyphs.insert_or_assign(key, cost).first;
            }
            const PdfDrawGuard::GlyphCost &cost = checked->second;
            const double shrink = cost.scale > 0 ? double(scale) / cost.scale : 0.0;
            triangles += cost.triangles;
            pixels += cost.pixels * shrink * shrink;
            commands += cost.commands;
            shapePixels += cost.shapePixels * shrink * shrink;
            if (triangles > kMaxShadeTriangles || pixels > kMaxShadePixels)
                refuse(ctx, guard, "a text of Type 3 glyphs whose mesh shadings paint more than "
                                       + std::to_string(kMaxShadeTriangles) + " triangles or "
                                       + std::to_string(std::int64_t(kMaxShadePixels)) + " pixels");
            if (commands > kMaxType3Commands || shapePixels > kMaxType3Pixels)
                refuse(ctx, guard, "a text of Type 3 glyphs that draw more than "
                                       + std::to_string(kMaxType3Commands) + " commands or "
                                       + std::to_string(std::int64_t(kMaxType3Pixels)) + " pixels of shapes");
        }
    }
    guard.meshTriangles += triangles;
    guard.meshPixels += pixels;
    guard.commands += commands;
    guard.pathPixels += shapePixels;
    return true;
}

// Clips, masks, groups and tiles: begun on the draw device only while the
// page goes on, and ended where they were begun.
void opened(PdfDrawGuard &guard, bool forwarded)
{
    guard.open.push_back(forwarded);
}

bool closedWasForwarded(PdfDrawGuard &guard)
{
    if (guard.open.empty())
        return guard.target; // the draw device's own checks deal with an unbalanced end
    const bool forwarded = guard.open.back();
    guard.open.pop_back();
    return forwarded;
}

// What walking a path has found so far, in the pixels of the page image.
struct PathCount
{
    fz_matrix toPixels;
    fz_rect reach;
    // Half a stroke's width, in pixels, added to each edge's rows; 0 for a
    // fill or clip.
    float halfWidth;
    // One piece of a dashed stroke, in pixels; 0 when not dashed.
    float dashPiece;
    fz_point start;
    fz_point at;
    fz_rect box;
    std::int64_t edges;
    double rows;
};

void countEdge(PathCount &count, fz_point a, fz_point b, int pieces)
{
    a = fz_transform_point(a, count.toPixels);
    b = fz_transform_point(b, count.toPixels);
    const float low = std::min(a.y, b.y) - count.halfWidth;
    const float high = std::max(a.y, b.y) + count.halfWidth;
    count.box = fz_union_rect(count.box, {std::min(a.x, b.x) - count.halfWidth, low,
                                          std::max(a.x, b.x) + count.halfWidth, high});
    // A stroke has an edge on either side, each across the segment's rows.
    std::int64_t sides = count.halfWidth > 0 ? 2 : 1;
    double rows = std::max(0.0, double(std::min(high, count.reach.y1)) - double(std::max(low, count.reach.y0))) + 1;
    // A NaN coordinate counts as crossing every row the page has.
    if (!(rows >= 0))
        rows = double(count.reach.y1 - count.reach.y0);
    double edgeRows = double(sides) * rows;
    if (count.dashPiece > 0) {
        const double length = std::hypot(double(b.x - a.x), double(b.y - a.y));
        // Every other piece of the pattern is drawn, each a short stroke of
        // its own: its two sides cross only the rows of the dash, together
        // half the segment's, and each of its four edges (sides and ends)
        // the stroke's width.
        double dashes = std::min(length / (2 * count.dashPiece), double(kMaxPathEdges));
        if (!(dashes >= 0))
            dashes = double(kMaxPathEdges);
        sides = std::max<std::int64_t>(std::int64_t(dashes) * 4, sides);
        edgeRows = rows + dashes * 4 * (2.0 * count.halfWidth + 1);
    }
    count.edges += sides * pieces;
    count.rows += edgeRows;
}

void walkMove(fz_context *, void *arg, float x, float y)
{
    auto *count = static_cast<PathCount *>(arg);
    count->start = count->at = {x, y};
}

void walkLine(fz_context *, void *arg, float x, float y)
{
    auto *count = static_cast<PathCount *>(arg);
    countEdge(*count, count->at, {x, y}, 1);
    count->at = {x, y};
}

// A curve is flattened into pieces within its control polygon: counted as
// the polygon's rows, and as many pieces as MuPDF makes of it, halving it
// until each half's control points lie within the flatness of each other.
void walkCurve(fz_context *, void *arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    auto *count = static_cast<PathCount *>(arg);
    const fz_point points[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    float spread = 0;
    fz_point from = fz_transform_point(count->at, count->toPixels);
    for (const fz_point &point : points) {
        const fz_point to = fz_transform_point(point, count->toPixels);
        spread = std::max({spread, std::fabs(to.x - from.x), std::fabs(to.y - from.y)});
        from = to;
    }
    int pieces = 1;
    while (pieces < kMaxCurvePieces && !(spread / pieces < kFlatnessPixels))
        pieces *= 2;
    from = count->at;
    for (const fz_point &to : points) {
        countEdge(*count, from, to, pieces);
        pieces = 0; // the pieces once, the rows of each side of the polygon
        from = to;
    }
    count->at = points[2];
}

void walkClose(fz_context *, void *arg)
{
    auto *count = static_cast<PathCount *>(arg);
    countEdge(*count, count->at, count->start, 1);
    count->at = count->start;
}

// What path costs the draw device, drawn through ctm (with stroke, when
// stroked), counted into guard; false, and the page refused, when it is more
// than one command may cost. The walk reads the path's points once, which
// costs next to nothing beside painting them.
bool pathAffordable(fz_context *ctx, PdfDrawGuard &guard, const fz_path *path, const fz_stroke_state *stroke,
                    fz_matrix ctm)
{
    const fz_matrix toPixels = fz_concat(ctm, guard.toPixels);
    PathCount count = {toPixels, guard.pixels, 0, 0, {0, 0}, {0, 0}, fz_empty_rect, 0, 0};
    if (stroke) {
        const float expansion = fz_matrix_expansion(toPixels);
        count.halfWidth = std::max(stroke->linewidth * expansion, 1.0f) / 2 + 1;
        float period = 0;
        for (int i = 0; i < std::min(stroke->dash_len, 32); ++i)
            period += std::fabs(stroke->dash_list[i]);
        period *= expansion;
        if (stroke->dash_len > 0 && period >= kMinDashPeriodPixels)
            count.dashPiece = period / std::min(stroke->dash_len, 32);
        if (!(count.halfWidth < 1e6f))
            count.halfWidth = 1e6f;
    }
    static const fz_path_walker walker = {walkMove, walkLine, walkCurve, walkClose, nullptr, nullptr, nullptr, nullptr};
    fz_walk_path(ctx, path, &walker, &count);
    double pixels = 0;
    if (!fz_is_empty_rect(count.box)) {
        const fz_rect painted = fz_intersect_rect(count.box, guard.pixels);
        if (!fz_is_empty_rect(painted))
            pixels = double(painted.x1 - painted.x0) * double(painted.y1 - painted.y0);
    }
    if (count.edges > kMaxPathEdges || count.rows > kMaxPathEdgeRows)
        refuse(ctx, guard, count.edges > kMaxPathEdges
                               ? "a path of more than " + std::to_string(kMaxPathEdges) + " edges"
                               : "a path whose edges cross more than "
                                   + std::to_string(std::int64_t(kMaxPathEdgeRows)) + " rows of pixels");
    return budgetLeft(ctx, guard, pixels);
}

void fillPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm, fz_colorspace *cs,
              const float *color, float alpha, fz_color_params params)
{
    PdfDrawGuard &guard = guardOf(dev);
    if (pathAffordable(ctx, guard, path, nullptr, ctm) && guard.target)
        fz_fill_path(ctx, guard.target, path, evenOdd, ctm, cs, color, alpha, params);
}

void strokePath(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke, fz_matrix ctm,
                fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    PdfDrawGuard &guard = guardOf(dev);
    if (pathAffordable(ctx, guard, path, stroke, ctm) && guard.target)
        fz_stroke_path(ctx, guard.target, path, stroke, ctm, cs, color, alpha, params);
}

void clipPath(fz_context *ctx, fz_device *dev, const fz_path *path, int evenOdd, fz_matrix ctm, fz_rect scissor)
{
    PdfDrawGuard &guard = guardOf(dev);
    const bool forward = pathAffordable(ctx, guard, path, nullptr, ctm) && guard.target;
    if (forward)
        fz_clip_path(ctx, guard.target, path, evenOdd, ctm, scissor);
    opened(guard, forward);
}

void clipStrokePath(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke,
                    fz_matrix ctm, fz_rect scissor)
{
    PdfDrawGuard &guard = guardOf(dev);
    const bool forward = pathAffordable(ctx, guard, path, stroke, ctm) && guard.target;
    if (forward)
        fz_clip_stroke_path(ctx, guard.target, path, stroke, ctm, scissor);
    opened(guard, forward);
}

void fillText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
              const float *color, float alpha, fz_color_params params)
{
    PdfDrawGuard &guard = guardOf(dev);
    if (textAffordable(ctx, guard, text, ctm) && guard.target)
        fz_fill_text(ctx, guard.target, text, ctm, cs, color, alpha, params);
}

void strokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke, fz_matrix ctm,
                fz_colorspace *cs, const float *color, float alpha, fz_color_params params)
{
    PdfDrawGuard &guard = guardOf(dev);
    if (textAffordable(ctx, guard, text, ctm) && guard.target)
        fz_stroke_text(ctx, guard.target, text, stroke, ctm, cs, color, alpha, params);
}

void clipText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    PdfDrawGuard &guard = guardOf(dev);
    const bool forward = textAffordable(ctx, guard, text, ctm) && guard.target;
    if (forward)
        fz_clip_text(ctx, guard.target, text, ctm, scissor);
    opened(guard, forward);
}

void clipStrokeText(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                    fz_matrix ctm, fz_rect scissor)
{
    PdfDrawGuard &guard = guardOf(dev);
    const bool forward = textAffordable(ctx, guard, text, ctm) && guard.target;
    if (forward)
        fz_clip_stroke_text(ctx, guard.target, text, stroke, ctm, scissor);
    opened(guard, forward);
}

void ignoreText(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    PdfDrawGuard &guard = guardOf(dev);
    goOn(ctx, guard);
    // Shown after a glyph run through this guard, glyph by glyph.
    countGlyphRuns(text);
    if (guard.target)
        fz_ignore_text(ctx, guard.target, text, ctm);
}

void fillShade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm, float alpha, fz_color_params params)
{
    PdfDrawGuard &guard = guardOf(dev);
    if (budgetLeft(ctx, guard) && shadeAffordable(ctx, guard, shade, ctm) && guard.target)
        fz_fill_shade(ctx, guard.target, shade, ctm, alpha, params);
}

void fillImage(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha, fz_color_params params)
{
    PdfDrawGuard &guard = guardOf(dev);
    if (budgetLeft(ctx, guard) && imageAffordable(ctx, guard, image) && guard.target)
        fz_fill_image(ctx, guard.target, image, ctm, alpha, params);
}

void fillImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                   const float *color, float alpha, fz_color_params params)
{
    PdfDrawGuard &guard = guardOf(dev);
    if (budgetLeft(ctx, guard) && imageAffordable(ctx, guard, image) && guard.target)
        fz_fill_image_mask(ctx, guard.target, image, ctm, cs, color, alpha, params);
}

void clipImageMask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_rect scissor)
{
    PdfDrawGuard &guard = guardOf(dev);
    const bool forward = budgetLeft(ctx, guard) && imageAffordable(ctx, guard, image) && guard.target;
    if (forward)
        fz_clip_image_mask(ctx, guard.target, image, ctm, scissor);
    opened(guard, forward);
}

void popClip(fz_context *ctx, fz_device *dev)
{
    PdfDrawGuard &guard = guardOf(dev);
    if (closedWasForwarded(guard))
        fz_pop_clip(ctx, guard.target);
}

void beginMask(fz_context *ctx, fz_device *dev, fz_rect area, int luminosity, fz_colorspace *cs, const float *bc,
               fz_color_params params)
{
    PdfDrawGuard &guard = guardOf(dev);
    goOn(ctx, guard);
    const bool forward = guard.target != nullptr;
    if (forward)
        fz_begin_mask(ctx, guard.target, area, luminosity, cs, bc, params);
    opened(guard, forward);
}

// The mask drawn between begin and end becomes a clip that pop_clip ends.
void endMask(fz_context *ctx, fz_device *dev)
{
    PdfDrawGuard &guard = guardOf(dev);
    if (guard.open.empty() ? guard.target != nullptr : guard.open.back())
        fz_end_mask(ctx, guard.target);
}

void beginGroup(fz_context *ctx, fz_device *dev, fz_rect area, fz_colorspace *cs, int isolated, int knockout,
                int blendmode, float alpha)
{
    PdfDrawGuard &guard = guardOf(dev);
    goOn(ctx, guard);
    const bool forward = guard.target != nullptr;
    if (forward)
        fz_begin_group(ctx, guard.target, area, cs, isolated, knockout, blendmode, alpha);
    opened(guard, forward);
}

void endGroup(fz_context *ctx, fz_device *dev)
{
    PdfDrawGuard &guard = guardOf(dev);
    if (closedWasForwarded(guard))
        fz_end_group(ctx, guard.target);
}

int beginTile(fz_context *ctx, fz_device *dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
              int id)
{
    PdfDrawGuard &guard = guardOf(dev);
    goOn(ctx, guard);
    const bool forward = guard.target != nullptr;
    // A guard that only checks has the tile's content run, to check it.
    int cached = 0;
    if (forward)
        cached = fz_begin_tile_id(ctx, guard.target, area, view, xstep, ystep, ctm, id);
    opened(guard, forward);
    return cached;
}

void endTile(fz_context *ctx, fz_device *dev)
{
    PdfDrawGuard &guard = guardOf(dev);
    if (closedWasForwarded(guard))
        fz_end_tile(ctx, guard.target);
}

void renderFlags(fz_context *ctx, fz_device *dev, int set, int clear)
{
    if (fz_device *target = guardOf(dev).target)
        fz_render_flags(ctx, target, set, clear);
}

void setDefaultColorspaces(fz_context *ctx, fz_device *dev, fz_default_colorspaces *spaces)
{
    if (fz_device *target = guardOf(dev).target)
        fz_set_default_colorspaces(ctx, target, spaces);
}

void beginLayer(fz_context *ctx, fz_device *dev, const char *name)
{
    if (fz_device *target = guardOf(dev).target)
        fz_begin_layer(ctx, target, name);
}

void endLayer(fz_context *ctx, fz_device *dev)
{
    if (fz_device *target = guardOf(dev).target)
        fz_end_layer(ctx, target);
}

fz_device *newGuardDevice(fz_context *ctx, PdfDrawGuard *guard)
{
    auto *dev = fz_new_derived_device(ctx, GuardDevice);
    dev->guard = guard;
    if (guard->target) {
        dev->base.hints = guard->target->hints;
        dev->base.flags = guard->target->flags;
    }
    dev->base.fill_path = fillPath;
    dev->base.stroke_path = strokePath;
    dev->base.clip_path = clipPath;
    dev->base.clip_stroke_path = clipStrokePath;
    dev->base.fill_text = fillText;
    dev->base.stroke_text = strokeText;
    dev->base.clip_text = clipText;
    dev->base.clip_stroke_text = clipStrokeText;
    dev->base.ignore_text = ignoreText;
    dev->base.fill_shade = fillShade;
    dev->base.fill_image = fillImage;
    dev->base.fill_image_mask = fillImageMask;
    dev->base.clip_image_mask = clipImageMask;
    dev->base.pop_clip = popClip;
    dev->base.begin_mask = beginMask;
    dev->base.end_mask = endMask;
    dev->base.begin_group = beginGroup;
    dev->base.end_group = endGroup;
    dev->base.begin_tile = beginTile;
    dev->base.end_tile = endTile;
    dev->base.render_flags = renderFlags;
    dev->base.set_default_colorspaces = setDefaultColorspaces;
    dev->base.begin_layer = beginLayer;
    dev->base.end_layer = endLayer;
    return &dev->base;
}

} // namespace

fz_device *newPdfDrawGuardDevice(fz_context *ctx, PdfDrawGuard *guard)
{
    return newGuardDevice(ctx, guard);
}

PdfGlyphRuns::PdfGlyphRuns(fz_context *ctx, fz_page *page, PdfDrawGuard *guard, PdfMeasuredFonts *measured)
    : m_previous(t_page)
{
    t_page = guard;
    pdf_page *pdfPage = pdf_page_from_fz_page(ctx, page);
    if (!pdfPage)
        return;
    pdf_font_desc *trial = nullptr;
    fz_var(trial);
    fz_try(ctx)
    {
        pdf_obj *resources = pdf_page_resources(ctx, pdfPage);
        pdf_obj *fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
        const int count = pdf_dict_len(ctx, fonts);
        for (int i = 0; i < count; ++i) {
            pdf_obj *font = pdf_dict_get_val(ctx, fonts, i);
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)), PDF_NAME(Type3)))
                continue;
            const int number = pdf_to_num(ctx, font);
            const std::pair<int, const void *> key(number, number > 0 ? nullptr : pdf_resolve_indirect(ctx, font));
            const auto known = measured->find(key);
            if (known != measured->end() && !known->second)
                refuse(ctx, *guard, "a Type 3 font whose glyphs draw more than " + std::to_string(kMaxType3Commands)
                                        + " commands or " + std::to_string(std::int64_t(kMaxType3Pixels))
                                        + " pixels of shapes");
            if (known == measured->end()) {
                // Loading a Type 3 font measures each of its glyphs by
                // running its content, before anyone could count it: done
                // first on a copy of the font whose runs are counted, so
                // that a font whose glyphs alone draw more than the page may
                // is refused here, and the load that keeps the font costs no
                // more than that. MuPDF keeps each copy it loads until the
                // document closes: each font is measured once, alone (the
                // page's glyphs count as they are drawn).
                const std::int64_t commandsBefore = guard->glyphCommands;
                const double pixelsBefore = guard->glyphPixels;
                guard->glyphCommands = 0;
                guard->glyphPixels = 0;
                guard->measuringFonts = true;
                trial = pdf_load_type3_font(ctx, pdfPage->doc, resources, font);
                countRunsOf(trial->font);
                pdf_load_type3_glyphs(ctx, pdfPage->doc, trial);
                guard->measuringFonts = false;
                pdf_drop_font(ctx, trial);
                trial = nullptr;
                (*measured)[key] = guard->refusal.empty();
                guard->glyphCommands = commandsBefore;
                guard->glyphPixels = pixelsBefore;
                // MuPDF goes on past a glyph it could not measure.
                goOnInGlyph(ctx, *guard);
            }
            pdf_font_desc *kept = pdf_load_font(ctx, pdfPage->doc, resources, font);
            countRunsOf(kept->font);
            pdf_drop_font(ctx, kept);
        }
    }
    fz_always(ctx)
    {
        guard->measuringFonts = false;
        pdf_drop_font(ctx, trial);
    }
    fz_catch(ctx)
    {
        // A refusal stops the page before its content runs; a font that
        // does not load fails the page's text alike.
    }
}

PdfGlyphRuns::~PdfGlyphRuns()
{
    t_page = m_previous;
}

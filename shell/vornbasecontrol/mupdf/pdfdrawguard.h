#pragma once

#include <mupdf/fitz.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// What one page's drawing may cost in a single command. MuPDF looks at the
// cookie's abort flag only between the operators of a page's content, so a
// command whose own cost has no bound (one "sh" of a mesh shading, the
// decoding of one image) runs to its end once it has started, however long
// the page has drawn. The guard sits between MuPDF's interpreter and its
// draw device and refuses such a command before the draw device starts on
// it; the page is then refused, not shown part drawn.
//
// A path is counted, edge by edge, before the draw device gets it, and so is
// a Type 3 glyph's content before a text shows it (the draw device runs
// that content for every glyph shown, within the text's one command).
// MuPDF runs a glyph's content where the page's interpreter looks at no
// cookie: into the draw device's glyph image, or, for a glyph that paints in
// the text's colour, straight through this guard, glyph after glyph within
// one operator. So each run of a glyph's content is counted too, command by
// command as it is drawn (PdfGlyphRuns), against what the page's glyphs may
// draw together.
//
// Once the page is refused, or the cookie says stop, the next command the
// guard is given throws MuPDF's abort, which ends the operator under way,
// however deep in forms and glyphs, and with it the page. A guard without a
// target only checks.
struct PdfDrawGuard
{
    // Empty while the page may go on; what was refused otherwise.
    std::string refusal;

    fz_device *target = nullptr;
    fz_cookie *cookie = nullptr;
    // From the coordinates the device is given to the pixels of the page
    // image (the draw device's own transform), and those pixels.
    fz_matrix toPixels = fz_identity;
    fz_rect pixels = fz_empty_rect;
    // One entry per clip, mask, group or tile begun and not yet ended: whether
    // it went on to the draw device, so that its end does the same.
    std::vector<bool> open;
    // The mesh shadings let through: how many triangles they paint, and how
    // many pixels those cover.
    std::int64_t meshTriangles = 0;
    double meshPixels = 0;
    // The painting commands let through, and the pixels the boxes of their
    // paths cover.
    std::int64_t commands = 0;
    double pathPixels = 0;

    // What a Type 3 glyph of the page paints, as checked at the largest
    // scale it was drawn at so far (the draw device runs the glyph's content
    // each time it draws it).
    struct GlyphCost
    {
        float scale;
        std::int64_t triangles;
        double pixels;
        std::int64_t commands;
        double shapePixels;
    };
    std::map<std::pair<const void *, int>, GlyphCost> checkedGlyphs;

    // The commands the runs of the page's Type 3 glyphs drew so far, and the
    // pixels their shapes cover; counted in the page's own guard.
    std::int64_t glyphCommands = 0;
    double glyphPixels = 0;
    // Above 0 while a glyph's content runs through this guard; glyphPage is
    // the page's guard when this one is in front of a glyph's own device.
    int glyphDepth = 0;
    PdfDrawGuard *glyphPage = nullptr;
    // Set in the page's guard when the cookie stopped the page while one of
    // its glyphs ran: all that time went into the one text.
    bool stoppedInGlyph = false;
    // While the page's fonts are measured: that work is bounded by the
    // glyphs' budget alone, so that what a font costs decides the same
    // however busy the machine (the cookie is looked at once it is done).
    bool measuringFonts = false;
};

// The Type 3 fonts of a document measured so far (by object number, or by
// the dictionary itself when it is not an object of its own) and whether
// their glyphs stayed within the budget; kept with the document, so that
// each is measured once.
using PdfMeasuredFonts = std::map<std::pair<int, const void *>, bool>;

// While one lives, the Type 3 glyphs MuPDF runs on this thread (for the
// page drawn through guard) count against that page's guard, whichever way
// they are run, and stop when it is refused or its cookie says stop. The
// Type 3 fonts of page's own resources are loaded here, before its content
// runs, so that their first glyphs are counted too: a font too costly to
// load refuses the page here (see guard's refusal), now and for every page
// that uses it later. Made outside any fz_try
// (an abort must not skip its end), one page at a time per thread.
class PdfGlyphRuns
{
public:
    PdfGlyphRuns(fz_context *ctx, fz_page *page, PdfDrawGuard *guard, PdfMeasuredFonts *measured);
    ~PdfGlyphRuns();
    PdfGlyphRuns(const PdfGlyphRuns &) = delete;
    PdfGlyphRuns &operator=(const PdfGlyphRuns &) = delete;

private:
    PdfDrawGuard *m_previous;
};

// A device that hands to target what guard lets through (or, without a
// target, only checks it). guard outlives the device; the caller drops the
// device, then closes and drops target.
fz_device *newPdfDrawGuardDevice(fz_context *ctx, PdfDrawGuard *guard);

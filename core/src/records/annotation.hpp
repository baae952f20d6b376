#pragma once
// projects/<projectId>/annotations/<patternId>-p<page>.json: what one project
// laid over one page of a pattern. The core stores what the interface sends
// and hands it back; it reads none of the values.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.hpp"

namespace tf {

// A highlight band across the page, marking the row being worked.
struct NavigationBar {
    std::string id;
    std::string axis;  // "horizontal" or "vertical"
    double position = 0;  // the band's centre, a fraction of the page's height or width
    std::string color;
    double opacity = 0;
    // In 1/600 of the shown page's width; files written before bars had a
    // thickness read as 6.
    double thickness = 6;

    static constexpr std::string_view record_name = "NavigationBar";
    template <class V> static void fields(V& v) {
        v.field("id", &NavigationBar::id);
        v.field("axis", &NavigationBar::axis);
        v.field("position", &NavigationBar::position);
        v.field("color", &NavigationBar::color);
        v.field("opacity", &NavigationBar::opacity);
        v.field("thickness", &NavigationBar::thickness, rec::defaults_to([] { return 6.0; }));
    }
};

struct AnnotationPage {
    std::int32_t version = 1;
    std::string pattern_id;  // with page, names the file it is saved to
    std::uint32_t page = 0;  // 0 for the first
    std::vector<NavigationBar> navigation_bars;
    std::string markup_layer = "[]";  // the drawing layer's shapes as JSON text, never parsed here
    std::string updated_at;  // the interface's own stamp, stored as sent

    static constexpr std::string_view record_name = "AnnotationPage";
    template <class V> static void fields(V& v) {
        v.field("version", &AnnotationPage::version);
        v.field("pattern_id", &AnnotationPage::pattern_id);
        v.field("page", &AnnotationPage::page);
        v.field("navigation_bars", &AnnotationPage::navigation_bars);
        v.field("markup_layer", &AnnotationPage::markup_layer);
        v.field("updated_at", &AnnotationPage::updated_at);
    }
};

}  // namespace tf

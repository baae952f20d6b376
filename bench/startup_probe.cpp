// tallyfold-startup-probe: the real program (embedded interface, bridge,
// core) that reports when its page's first command has been answered, and
// then closes its window. Only the benchmark runs it.
#include "host.hpp"
#include "startup.hpp"
#include "startup_report.hpp"
#include "window.hpp"

namespace {

// Registered on the session bus as the program is (one instance): the
// benchmark gives every run a bus of its own, so no other is found there.
class StartupProbe final : public tf::host::BuildVariant {
public:
    void answered(tf::host::Host& host) override {
        if (done_) return;
        done_ = true;
        tf::bench::report_first_answer();
        if (auto* w = host.main_window()) gtk_widget_destroy(GTK_WIDGET(w->window()));
    }

private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    StartupProbe probe;
    return tf::host::run(argc, argv, probe);
}

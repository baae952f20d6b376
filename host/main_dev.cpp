// A development build: the interface comes from the development server
// (npm run dev in web/) instead of the embedded table, with the web view's
// developer tools on. Built only with -DTALLYFOLD_DEV_SERVER=ON.
#include "startup.hpp"

namespace {

class DevBuild final : public tf::host::BuildVariant {
public:
    bool use_dev_server() const override { return true; }
    // Beside an installed copy, a development build must not hand itself over.
    bool single_instance() const override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
    DevBuild dev;
    return tf::host::run(argc, argv, dev);
}

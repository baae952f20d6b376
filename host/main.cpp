// The shipped program: automation is never allowed here.
#include "startup.hpp"

int main(int argc, char** argv) {
    tf::host::BuildVariant shipped;
    return tf::host::run(argc, argv, shipped);
}

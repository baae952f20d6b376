// The test build: automation allowed, dialogs answerable by the tests.
#include "startup.hpp"
#include "test_build.hpp"

int main(int argc, char** argv) {
    tf::host::TestBuild test;
    return tf::host::run(argc, argv, test);
}

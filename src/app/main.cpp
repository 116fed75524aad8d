/*
 * Runs foprog and exits with its result.
 */
#include "app/application.h"
#include "app/program.h"

int main(int argc, char** argv) {
    // Must outlive every widget foprog makes.
    app::Application application(argc, argv);
    return app::foprog();
}

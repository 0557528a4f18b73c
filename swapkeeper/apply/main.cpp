/*
 * Hands the arguments after the program name to runApplyTool.
 */
#include "apply/apply_tool.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // With argc 0 there is no name to skip.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return swapkeeper::runApplyTool(arguments);
}

/*
 * Hands the process arguments to tarvoMain and returns its exit code.
 */
#include "tarvoentry.h"

int main(int argc, char **argv)
{
    return tarvoMain(argc, argv);
}

/*
 * runwrap: give SIGINT and SIGQUIT back their default action, then replace
 * this process with the command named on the command line.
 *
 *   runwrap command [argument ...]
 *
 * Exit status 1 without a command, 127 when the command cannot be run.
 */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static void set_default(int sig)
{
    struct sigaction sa;

    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, NULL);
}

int main(int argc, char **argv)
{
    set_default(SIGINT);
    set_default(SIGQUIT);

    if (argc < 2)
        return 1;

    execvp(argv[1], argv + 1);

    /* Only reached when the command could not be started. */
    fprintf(stderr, "%s: Command not found\n", argv[1]);
    return 127;
}

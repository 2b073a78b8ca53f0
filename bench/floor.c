/* The floor of a run on Linux, what no run can do without: it reads
   FILE.CNF whole and puts a list of BYTES bytes in place of LIST durably,
   as a run puts its list (a new file beside it, committed, renamed over
   it, the folder committed after). bench/run_bench.py builds and runs it.

       floor FILE.CNF LIST BYTES                                         */
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char buf[128 * 1024]; /* more than a read-ahead block, as the run reads */

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    int cnf = open(argv[1], O_RDONLY);
    if (cnf < 0) return 1;
    ssize_t got;
    while ((got = read(cnf, buf, sizeof buf)) > 0) {}
    if (got < 0 || close(cnf) != 0) return 1;

    char fresh[4096], folder[4096];
    snprintf(fresh, sizeof fresh, "%s.new", argv[2]);
    snprintf(folder, sizeof folder, "%s", argv[2]);
    int list = open(fresh, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (list < 0) return 1;
    for (long long left = atoll(argv[3]); left > 0;) {
        size_t n = left < (long long)sizeof buf ? (size_t)left : sizeof buf;
        if (write(list, buf, n) != (ssize_t)n) return 1;
        left -= (long long)n;
    }
    if (fsync(list) != 0 || close(list) != 0 || rename(fresh, argv[2]) != 0) return 1;
    int dir = open(dirname(folder), O_RDONLY | O_DIRECTORY);
    if (dir < 0 || fsync(dir) != 0 || close(dir) != 0) return 1;
    return 0;
}

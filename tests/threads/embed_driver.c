/* Runs PHP requests on threads of its own through the embed SAPI of a
 * thread-safe PHP: each thread goes round a list of scripts, keeping what a
 * few of its requests printed, after the main thread has run each script
 * once alone. compare.py then holds every reply to the one served alone.
 * Built with ThreadSanitizer beside a Velmar built with it, so that any
 * data race in the module between concurrent requests is reported.
 *
 *   embed_driver INI DOCROOT LIST OUTDIR THREADS ROUNDS
 *
 * LIST holds one request a line in the form of pages.mix (a tab between
 * fields; "GET", then a path under DOCROOT with an optional query string;
 * further fields are ignored, and so are lines that begin with "#"). Replies go to OUTDIR/refs/I.ref and
 * OUTDIR/samples/I.T.R.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <php_embed.h>

/* PHP opens extensions with RTLD_DEEPBIND, which the sanitizer runtime
 * refuses; defined in the executable, this dlopen comes before libc's (and
 * the sanitizer's, to which it hands the call on) for libphp's calls. */
void *dlopen(const char *file, int mode)
{
    static void *(*next)(const char *, int);
    if (next == NULL) next = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
    if (next == NULL) return NULL;
    return next(file, mode & ~RTLD_DEEPBIND);
}

enum { MAX_REQUESTS = 256 };

struct request {
    char *script;  /* DOCROOT/path */
    char *query;   /* may be empty */
};

static struct request requests[MAX_REQUESTS];
static int request_count;
static const char *outdir;
static int rounds;

/* What the running request of this thread has printed. */
static __thread char *output;
static __thread size_t output_length, output_capacity;

static size_t capture(const char *text, size_t length)
{
    if (output_length + length > output_capacity) {
        size_t capacity = output_capacity ? output_capacity : 4096;
        while (capacity < output_length + length) capacity *= 2;
        char *grown = realloc(output, capacity);
        if (grown == NULL) return 0;
        output = grown;
        output_capacity = capacity;
    }
    memcpy(output + output_length, text, length);
    output_length += length;
    return length;
}

static void no_flush(void *context) { (void)context; }

static void save(const char *name)
{
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", outdir, name);
    FILE *f = fopen(path, "wb");
    if (f == NULL) { perror(path); return; }
    if (output_length) fwrite(output, 1, output_length, f);
    fclose(f);
}

/* One request: startup, the script, shutdown, as a server's thread runs it. */
static int serve(const struct request *r)
{
    output_length = 0;
    SG(options) |= SAPI_OPTION_NO_CHDIR;
    SG(request_info).query_string = r->query[0] ? r->query : NULL;
    SG(request_info).request_method = "GET";
    SG(request_info).path_translated = r->script;
    if (php_request_startup() == FAILURE) return -1;
    zend_file_handle handle;
    zend_stream_init_filename(&handle, r->script);
    zend_try {
        php_execute_script(&handle);
    } zend_end_try();
    zend_destroy_file_handle(&handle);
    php_request_shutdown(NULL);
    return 0;
}

static void *worker(void *arg)
{
    int id = (int)(long)arg;
    (void)ts_resource(0);
    int failures = 0;
    for (int round = 1; round <= rounds; round++) {
        for (int k = 0; k < request_count; k++) {
            int i = (k + id * 3) % request_count;
            if (serve(&requests[i]) != 0) { failures++; continue; }
            if (round <= 2 || round == rounds) {
                char name[64];
                snprintf(name, sizeof name, "samples/%d.%d.%d", i, id, round);
                save(name);
            }
        }
    }
    free(output);
    output = NULL;
    output_capacity = 0;
    ts_free_thread();
    return (void *)(long)failures;
}

static int read_list(const char *docroot, const char *list)
{
    FILE *f = fopen(list, "r");
    if (f == NULL) { perror(list); return -1; }
    char line[8192];
    while (fgets(line, sizeof line, f)) {
        if (line[0] == '#' || line[0] == '\n') continue;
        char *method = strtok(line, "\t\n");
        char *path = strtok(NULL, "\t\n");
        if (method == NULL || path == NULL || strcmp(method, "GET") != 0) {
            fprintf(stderr, "%s: only GET requests are served here\n", list);
            fclose(f);
            return -1;
        }
        if (request_count == MAX_REQUESTS) {
            fprintf(stderr, "%s: more than %d requests\n", list, MAX_REQUESTS);
            fclose(f);
            return -1;
        }
        struct request *r = &requests[request_count++];
        char *query = strchr(path, '?');
        if (query) *query++ = '\0';
        if (asprintf(&r->script, "%s%s", docroot, path) < 0) return -1;
        r->query = strdup(query ? query : "");
    }
    fclose(f);
    return request_count;
}

int main(int argc, char **argv)
{
    if (argc != 7) {
        fprintf(stderr, "usage: %s INI DOCROOT LIST OUTDIR THREADS ROUNDS\n", argv[0]);
        return 2;
    }
    outdir = argv[4];
    int threads = atoi(argv[5]);
    rounds = atoi(argv[6]);
    if (threads < 1 || threads > 256 || rounds < 1 || rounds > 100000) {
        fprintf(stderr, "THREADS from 1 to 256, ROUNDS from 1 on\n");
        return 2;
    }
    if (read_list(argv[2], argv[3]) <= 0) return 2;

    php_embed_module.php_ini_path_override = argv[1];
    php_embed_module.ub_write = capture;
    php_embed_module.flush = no_flush;
    if (php_embed_init(0, NULL) == FAILURE) {
        fprintf(stderr, "php_embed_init failed\n");
        return 1;
    }
    /* The request php_embed_init opened ends: each script runs in its own. */
    php_request_shutdown(NULL);

    int status = 0;
    for (int i = 0; i < request_count; i++) {
        if (serve(&requests[i]) != 0) { fprintf(stderr, "request %d did not start\n", i); status = 1; }
        char name[64];
        snprintf(name, sizeof name, "refs/%d.ref", i);
        save(name);
    }

    pthread_t ids[256];
    int started = 0;
    for (int t = 0; t < threads; t++) {
        if (pthread_create(&ids[t], NULL, worker, (void *)(long)t) != 0) { status = 1; break; }
        started++;
    }
    for (int t = 0; t < started; t++) {
        void *failures;
        pthread_join(ids[t], &failures);
        if (failures != NULL) {
            fprintf(stderr, "thread %d: %ld requests did not start\n", t, (long)failures);
            status = 1;
        }
    }

    php_request_startup();
    php_embed_shutdown();
    free(output);
    printf("%d threads x %d rounds x %d requests\n", started, rounds, request_count);
    return status;
}

/* An ALSA device for tests: a null device paced by a timer of its own. It plays into
 * nothing and records silence, like ALSA's "null", but at the pace of real time: its
 * position moves with the monotonic clock and never runs ahead of the application
 * (nor, for recording, more than a buffer behind it), so it neither spins a core nor
 * reports an xrun. A test's ALSA configuration loads it:
 *
 *   pcm_type.paced { lib "/path/to/libasound_module_pcm_paced.so" }
 *   pcm.!default { type plug; slave.pcm { type paced } }
 *
 * With PACED_PCM_LOG naming a file, each start and close of a stream adds a line to it
 * ("start playback 44100 2", "stop ...", "close ..."), so a test can tell that the device plays.
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct
{
    snd_pcm_ioplug_t io;
    int timer;
    int running;
    uint64_t position; /* frames since prepare */
    uint64_t lastNs;
    double fraction;
} paced_t;

static void logLine(const snd_pcm_ioplug_t* io, const char* what)
{
    const char* path = getenv("PACED_PCM_LOG");
    if (path == NULL || *path == 0)
        return;
    FILE* f = fopen(path, "a");
    if (f == NULL)
        return;
    fprintf(f, "%s %s %u %u\n", what, io->stream == SND_PCM_STREAM_PLAYBACK ? "playback" : "capture", io->rate,
            io->channels);
    fclose(f);
}

static uint64_t nowNs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint64_t) t.tv_sec * 1000000000u + (uint64_t) t.tv_nsec;
}

/* Moves the position on by the time passed, within what the application allows. */
static void advance(paced_t* p)
{
    snd_pcm_ioplug_t* io = &p->io;
    if (!p->running)
        return;
    const uint64_t now = nowNs();
    const double frames = (double) (now - p->lastNs) * io->rate / 1e9 + p->fraction;
    p->lastNs = now;
    const uint64_t whole = (uint64_t) frames;
    p->fraction = frames - (double) whole;
    const uint64_t appl = io->appl_ptr;
    const uint64_t limit = io->stream == SND_PCM_STREAM_PLAYBACK ? appl : appl + io->buffer_size;
    p->position += whole;
    if (p->position >= limit)
    {
        p->position = limit;
        p->fraction = 0.0;
    }
}

/* The position wraps at the boundary (SND_PCM_IOPLUG_FLAG_BOUNDARY_WA), not at the
 * buffer size: a whole buffer passing between two calls is then not mistaken for none. */
static snd_pcm_sframes_t paced_pointer(snd_pcm_ioplug_t* io)
{
    paced_t* p = io->private_data;
    advance(p);
    snd_pcm_uframes_t boundary = io->buffer_size; /* as the library computes it */
    while (boundary * 2 <= LONG_MAX - io->buffer_size)
        boundary *= 2;
    return (snd_pcm_sframes_t) (p->position % boundary);
}

static int setTimer(paced_t* p, int on)
{
    struct itimerspec spec;
    memset(&spec, 0, sizeof(spec));
    if (on)
    {
        const uint64_t ns = (uint64_t) p->io.period_size * 1000000000u / p->io.rate;
        spec.it_interval.tv_sec = (time_t) (ns / 1000000000u);
        spec.it_interval.tv_nsec = (long) (ns % 1000000000u);
        spec.it_value = spec.it_interval;
    }
    return timerfd_settime(p->timer, 0, &spec, NULL) == 0 ? 0 : -errno;
}

static int paced_start(snd_pcm_ioplug_t* io)
{
    paced_t* p = io->private_data;
    p->running = 1;
    p->lastNs = nowNs();
    p->fraction = 0.0;
    logLine(io, "start");
    return setTimer(p, 1);
}

static int paced_stop(snd_pcm_ioplug_t* io)
{
    paced_t* p = io->private_data;
    logLine(io, "stop");
    p->running = 0;
    return setTimer(p, 0);
}

static int paced_prepare(snd_pcm_ioplug_t* io)
{
    paced_t* p = io->private_data;
    p->position = 0;
    p->fraction = 0.0;
    return 0;
}

static snd_pcm_sframes_t paced_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                        snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    if (io->stream == SND_PCM_STREAM_CAPTURE)
        snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
    return (snd_pcm_sframes_t) size;
}

static int paced_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents)
{
    paced_t* p = io->private_data;
    uint64_t ticks;
    while (read(p->timer, &ticks, sizeof(ticks)) > 0)
    {
    }
    (void) pfd;
    (void) nfds;
    advance(p);
    const uint64_t appl = io->appl_ptr;
    const uint64_t avail = io->stream == SND_PCM_STREAM_PLAYBACK ? p->position + io->buffer_size - appl
                                                                 : p->position - appl;
    *revents = 0;
    if (!p->running || avail >= io->period_size)
        *revents = io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN;
    return 0;
}

static int paced_close(snd_pcm_ioplug_t* io)
{
    paced_t* p = io->private_data;
    logLine(io, "close");
    close(p->timer);
    free(p);
    return 0;
}

static const snd_pcm_ioplug_callback_t callbacks = {
    .start = paced_start,
    .stop = paced_stop,
    .pointer = paced_pointer,
    .transfer = paced_transfer,
    .close = paced_close,
    .prepare = paced_prepare,
    .poll_revents = paced_poll_revents,
};

SND_PCM_PLUGIN_DEFINE_FUNC(paced)
{
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    (void) root;

    paced_t* p = calloc(1, sizeof(paced_t));
    if (p == NULL)
        return -ENOMEM;
    p->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (p->timer < 0)
    {
        free(p);
        return -errno;
    }
    p->io.version = SND_PCM_IOPLUG_VERSION;
    p->io.name = "Paced null device";
    p->io.callback = &callbacks;
    p->io.private_data = p;
    p->io.poll_fd = p->timer;
    p->io.poll_events = POLLIN;
    p->io.mmap_rw = 0;
    p->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;

    int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
    if (err < 0)
    {
        close(p->timer);
        free(p);
        return err;
    }

    static const unsigned int access[] = { SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_RW_NONINTERLEAVED };
    static const unsigned int formats[] = { SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE, SND_PCM_FORMAT_FLOAT_LE };
    static const unsigned int rates[] = { 44100, 48000 };
    if ((err = snd_pcm_ioplug_set_param_list(&p->io, SND_PCM_IOPLUG_HW_ACCESS, 2, access)) < 0
        || (err = snd_pcm_ioplug_set_param_list(&p->io, SND_PCM_IOPLUG_HW_FORMAT, 3, formats)) < 0
        || (err = snd_pcm_ioplug_set_param_list(&p->io, SND_PCM_IOPLUG_HW_RATE, 2, rates)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 128, 65536)) < 0
        || (err = snd_pcm_ioplug_set_param_minmax(&p->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 16)) < 0)
    {
        snd_pcm_ioplug_delete(&p->io);
        return err;
    }

    *pcmp = p->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(paced);

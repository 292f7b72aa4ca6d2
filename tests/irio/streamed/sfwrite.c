/* Copies a sound file into one libsndfile writes in a layout sndfile-convert has no option
   for, the samples passing unchanged (as ints, or as floats into floats); or ("decoded") writes libsndfile's decode of
   it, the floats it reads, to a 32-bit float WAV with no PEAK chunk (sndfile-convert scales
   its floats to the peak). Built and run by make.sh:
       sfwrite IN OUT aiff-u8 | aiff-le-24 | aiff-le-32 | wavex-ambisonic-float | decoded */
#include <sndfile.h>
#include <stdio.h>
#include <string.h>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf (stderr, "usage: sfwrite IN OUT KIND\n");
        return 2;
    }
    SF_INFO in = { 0 };
    SNDFILE* src = sf_open (argv[1], SFM_READ, &in);
    if (src == NULL)
    {
        fprintf (stderr, "%s: %s\n", argv[1], sf_strerror (NULL));
        return 1;
    }
    SF_INFO out = in;
    const char* kind = argv[3];
    int ambisonic = 0, decoded = 0;
    if (strcmp (kind, "aiff-u8") == 0)
        out.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_U8;
    else if (strcmp (kind, "aiff-le-24") == 0)
        out.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE;
    else if (strcmp (kind, "aiff-le-32") == 0)
        out.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_32 | SF_ENDIAN_LITTLE;
    else if (strcmp (kind, "wavex-ambisonic-float") == 0)
    {
        out.format = SF_FORMAT_WAVEX | SF_FORMAT_FLOAT;
        ambisonic = 1;
    }
    else if (strcmp (kind, "decoded") == 0)
    {
        out.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        decoded = 1;
    }
    else
    {
        fprintf (stderr, "unknown kind %s\n", kind);
        return 2;
    }
    SNDFILE* dst = sf_open (argv[2], SFM_WRITE, &out);
    if (dst == NULL)
    {
        fprintf (stderr, "%s: %s\n", argv[2], sf_strerror (NULL));
        return 1;
    }
    if (ambisonic && sf_command (dst, SFC_WAVEX_SET_AMBISONIC, NULL, SF_AMBISONIC_B_FORMAT) != SF_AMBISONIC_B_FORMAT)
    {
        fprintf (stderr, "no ambisonic WAV\n");
        return 1;
    }
    if (decoded)
        sf_command (dst, SFC_SET_ADD_PEAK_CHUNK, NULL, SF_FALSE);
    int frames[4096];
    float samples[4096];
    sf_count_t n;
    if (decoded || ambisonic)
        while ((n = sf_readf_float (src, samples, 4096 / in.channels)) > 0)
        {
            if (sf_writef_float (dst, samples, n) != n)
                return 1;
        }
    else
        while ((n = sf_readf_int (src, frames, 4096 / in.channels)) > 0)
            if (sf_writef_int (dst, frames, n) != n)
                return 1;
    sf_close (dst);
    sf_close (src);
    return 0;
}

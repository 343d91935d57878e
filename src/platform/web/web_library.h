// The functions of web_library.js that the C++ half of the web backend calls. Strings are passed as a
// pointer and a byte count (UTF-8); the page copies what it keeps before the call returns.
#pragma once

#include <cstdint>

extern "C" {

// ---- clock, frame wait, keyboard ----
double quirvane_web_now();  // performance.now(), milliseconds
// Asyncify: hands the browser its turn for ms milliseconds (a timer), or for one turn only (a message
// to itself, which no timer clamping delays).
void quirvane_web_sleep(int ms);
void quirvane_web_yield();
// Copies up to max queued key events into out and returns their count: vk * 2 + 1 for a key going
// down, vk * 2 for one going up, -1 for "everything was let go" (the page lost the focus).
int quirvane_web_take_keys(int32_t* out, int max);
// True once after the page asked the game to close (its Quit button).
int quirvane_web_close_requested();
// The start of frame wait number frame: the page's frame counter and its picture captures.
void quirvane_web_frame(double frame);

// ---- window ----
void quirvane_web_present(const uint32_t* rgba, int width, int height);
void quirvane_web_set_caption(const char* text, int length);
void quirvane_web_show_window();
void quirvane_web_destroy_window();
// Asyncify: shows the message over the page and returns when the player has pressed OK.
void quirvane_web_message_box(const char* text, int length);
void quirvane_web_trace(double frame, const char* text, int length);
void quirvane_web_game_ended(int exit_code);

// ---- saved files ----
// Asyncify: mounts the browser's saved files, copies them into the game directory and from then on
// keeps every file the game saves there.
void quirvane_web_restore_saved_files(const char* game_dir, int length);

// ---- sound ----
// A wave alias: planar samples (channels runs of frames).
void quirvane_web_audio_open_wave(const char* alias, const char* file, const float* samples, int frames,
                                  int channels, int rate, double volume);
// A music alias: the encoded audio, decoded by the browser in the background.
void quirvane_web_audio_open_music(const char* alias, const char* file, const uint8_t* bytes, int size,
                                   double volume);
void quirvane_web_audio_open_null(const char* alias);
void quirvane_web_audio_play(const char* alias, double from_ms);
void quirvane_web_audio_stop(const char* alias);
void quirvane_web_audio_close(const char* alias);
// Hands over an effect's samples and returns the page's number for that buffer.
int quirvane_web_audio_effect_buffer(const float* samples, int frames, int channels, int rate);
// Forgets a buffer handed over earlier (it may be playing: it plays to its end).
void quirvane_web_audio_effect_release(int buffer);
// Stops the effect playing, then plays buffer (none when buffer is -1).
void quirvane_web_audio_effect_play(int buffer, const char* tag, int tag_length, double volume);

}  // extern "C"

#pragma once
// Width and height of a PNG from its header, without decoding it.
bool pngSize (const char* data, int size, int& width, int& height);

#!/usr/bin/env python3
"""Writes the seed corpus of the allocator fuzzer (fuzzers/corpus/), one file per
session, in the fuzzer's input format: an operation byte, then its arguments."""
import os
import struct

X8R8G8B8, YUY2, R8G8B8 = 0, 3, 7  # indices into the fuzzer's formats
ROT0, ROT90, ROT180, ROT270, ROT45 = 0, 1, 2, 3, 4  # indices into its rotations
AUTO, BT601, BT709, LIMITED, FULL = 0, 1, 2, 1, 2  # the host's matrices and ranges
CREATE_DEVICE, CHANGE_DEVICE, SET_DEVICE, ALLOCATE = 6, 36, 35, 37  # its failable calls
E_FAIL, DEVICELOST = 0, 4      # its failure codes
LEVEL_LOST, LEVEL_NOTRESET = 1, 2


def u16(value):
    return list(struct.pack("<H", value))


def attach(rotation=ROT90, margin=48):
    return [0, 1, 1, rotation, 1, *u16(margin), 1, 1]


def resize(margin):
    return [1, 1, *u16(margin), 1]


def resize_out_of_range():
    return [1, 0, 0x10, 0x27, 0, 0, 1]  # 10000, taken as 32 bits


def allocate(width=640, height=480, fmt=X8R8G8B8, count=3, flags=0, nulls=0):
    return [3, flags, *u16(width), *u16(height), fmt, count, nulls]


def surfaces(count=3):
    return sum(([4, index, 1] for index in range(count)), [])


def frames(count, surface=1):
    return [5, surface, 0, 1] * count


def start():
    return [7, 1]


def stop():
    return [7, 0]


def terminate():
    return [8]


def fail(call, code=E_FAIL, nth=0):
    return [10, call, nth, code, 1]


def fail_later(calls):
    return [11, calls]


def resize_window(width, height):
    return [13, *u16(width), *u16(height)]


def other_monitor(monitor=1):  # the default adapter's: 0 the first monitor, 1 another, 2 none named
    return [14, 0, monitor]


def lose_device(*levels):
    return [15, len(levels) - 1, *levels, 0]


def power_of_two_textures():
    return [16, 1, 0, 1, 1]


def refuse_as_textures(fmt):
    return [17, fmt, 1, 1]


def advise(renderer):  # 0: the renderer again, 1: the other renderer object
    return [2, renderer, 0, 0]


def allocate_inside_changes():
    return [20, 1]


def destroy_window():
    return [21]


def repaint():
    return [22, 1]


def rotate(rotation_index):
    return [23, 1, rotation_index, 1]


def set_layout(fit=0, margin=0, mirror=0, background=0xFFFFFFFF):
    return [24, 1, fit, margin, mirror, *struct.pack("<I", background), 1, 1]


def set_layout_refused():
    return [24, 1, 3, 0, 0, 0, 0, 0, 0, 1, 1]  # fit 3


def blitting_devices():  # devices made from now on copy upright frames onto the back buffer
    return [16, 0, 0, 1, 1, 1]


def leave_scaling_to_present(leave=1):
    return [25, leave]


def set_color_space(matrix=AUTO, colour_range=AUTO):
    return [26, 1, matrix, colour_range, 1]


def set_color_space_refused():
    return [26, 0, *struct.pack("<I", 3), *struct.pack("<I", 0xFFFFFFFF), 1]  # matrix 3, range all ones


def releases():
    return [18, 19, 0]


SEEDS = {
    "plain_session": attach() + allocate() + surfaces() + start() + frames(4) + stop() + terminate() + releases(),
    "margin_and_resize": attach() + allocate() + surfaces() + start() + frames(1) + resize(100) + frames(1)
    + resize_window(800, 600) + resize(120) + frames(1) + allocate() + surfaces() + frames(2) + releases(),
    "lost_device": attach(ROT270) + allocate() + surfaces() + start() + lose_device(LEVEL_LOST, LEVEL_NOTRESET)
    + frames(3) + allocate() + surfaces() + frames(2) + releases(),
    "monitor_change": attach() + allocate() + surfaces() + start() + other_monitor() + frames(1) + allocate()
    + surfaces() + frames(2) + releases(),
    "monitor_unknown": attach() + allocate() + surfaces() + start() + other_monitor(2) + frames(3) + other_monitor(1)
    + frames(1) + allocate() + surfaces() + frames(2) + other_monitor(0) + frames(1) + releases(),
    "copy_texture": attach() + refuse_as_textures(YUY2) + allocate(720, 576, YUY2) + surfaces() + start()
    + frames(3) + stop() + terminate() + allocate() + surfaces() + frames(1) + releases(),
    "rgb24_copy_texture": attach() + allocate(640, 480, R8G8B8) + surfaces() + start() + frames(3)
    + fail(ALLOCATE) + allocate(640, 480, R8G8B8) + surfaces() + frames(2) + releases(),
    "window_destroyed": attach() + allocate() + surfaces() + start() + frames(2) + destroy_window() + frames(2)
    + resize(30) + frames(1) + other_monitor() + frames(1) + stop() + terminate() + releases(),
    "power_of_two": power_of_two_textures() + attach() + allocate(640, 360) + surfaces(2) + start() + frames(2)
    + releases(),
    "failures": attach() + allocate() + surfaces() + start() + fail_later(5) + frames(4) + fail(CHANGE_DEVICE)
    + resize_window(960, 540) + resize(10) + frames(2) + fail(ALLOCATE) + allocate() + surfaces() + frames(2)
    + fail(CREATE_DEVICE) + lose_device(LEVEL_NOTRESET) + frames(3) + advise(0) + releases(),
    "refused_device": attach() + allocate() + surfaces() + start() + advise(1) + resize_window(800, 450) + resize(5)
    + frames(1) + terminate() + fail(SET_DEVICE) + advise(0) + allocate() + surfaces() + frames(3) + releases(),
    "allocation_inside_change": attach() + allocate() + surfaces() + start() + allocate_inside_changes()
    + resize_window(800, 600) + resize(30) + frames(3) + lose_device(LEVEL_NOTRESET) + frames(3) + releases(),
    "host_controls": repaint() + attach() + repaint() + allocate() + surfaces() + start() + frames(2) + repaint()
    + rotate(ROT270) + frames(1) + rotate(ROT45) + resize_window(800, 600) + repaint() + rotate(ROT0) + repaint()
    + resize(20) + repaint() + frames(2) + allocate() + surfaces() + rotate(ROT180) + frames(1) + repaint()
    + terminate() + repaint() + releases(),
    "layout": set_layout(1, 1, 1, 0) + attach() + allocate() + surfaces() + start() + frames(2)
    + set_layout(2, 0, 0, 0xFF336699) + frames(1) + repaint() + rotate(ROT270) + set_layout(0, 1, 1, 0xFF000000)
    + frames(1) + resize_window(800, 600) + frames(1) + resize(100) + frames(1) + allocate() + surfaces() + frames(1)
    + set_layout_refused() + frames(1) + set_layout() + repaint() + releases(),
    "video_chain": blitting_devices() + attach(ROT0, 0) + leave_scaling_to_present() + set_layout(2)
    + allocate(640, 480) + surfaces() + start() + frames(3) + set_layout(0) + frames(2) + set_layout(1) + frames(1)
    + resize_window(1000, 500) + frames(1) + repaint() + rotate(ROT90) + frames(1) + rotate(ROT0) + frames(1)
    + lose_device(LEVEL_NOTRESET) + frames(2) + allocate(640, 480) + surfaces() + frames(2) + releases(),
    "colour_space": set_color_space(BT709, FULL) + attach() + set_color_space(BT601, LIMITED)
    + refuse_as_textures(YUY2) + allocate(1280, 720, YUY2) + surfaces() + start() + frames(2)
    + set_color_space_refused() + frames(1) + set_color_space(BT709, AUTO) + repaint() + resize_window(800, 600)
    + resize(40) + set_color_space(AUTO, FULL) + frames(2) + allocate(1280, 720, YUY2) + surfaces() + frames(1)
    + set_color_space() + releases(),
    "out_of_order": frames(1) + attach() + frames(1) + [4, 20, 1] + resize_out_of_range() + allocate(nulls=1)
    + allocate(nulls=2) + allocate(count=0) + [9, 0, 0] + terminate() + frames(1, surface=0) + surfaces(5)
    + [19, 0] + frames(2) + [18],
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(bytes(data))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Content build step: writes the gestures and looks of Marla and Theo as animation clips. The
people's bodies follow their IK targets (the head, the hands), so a gesture moves targets: each
clip keys the targets it moves, by their path below the node whose Animator the timeline binds
(Marla: her chair's "Seat Targets"; Theo: his "Stance"). Poses are written as offsets from the
targets' authored rest placements, turns in degrees (x pitches the face down, y turns it to the
person's right, z tilts it), moves in metres in the person's own frame.

Every clip starts and ends at rest: a timeline holds a clip's last pose until its next clip
begins. Keys have flat slopes, so a pose eases in and out. The output is committed; run this
again after changing a gesture. Only the standard library is used and numbers are rounded, so
the files come out the same every time; the GestureClipsAreRebuiltByteForByte test checks that
they do."""
import json
import math
import os
import sys

# Rest placements of the targets a gesture moves, as the people's templates author them
# (templates/office-room.json for Marla, scenes/office.json for Theo).
REST = {
    "marla": {
        "Head": {"position": (0.0, 1.16, 0.02), "rotation": (0.0, 0.0, 0.0)},
        "Right Hand": {"position": (0.17, 0.785, 0.52), "rotation": (0.7, -101.7, 72.0)},
        "Left Hand": {"position": (-0.17, 0.785, 0.52), "rotation": (0.7, 101.7, -72.0)},
    },
    "theo": {
        "Head": {"position": (0.0, 1.67, 0.0), "rotation": (4.0, 0.0, 0.0)},
        "Right Hand": {"position": (0.25, 0.86, 0.06), "rotation": (0.0, 0.0, -8.0)},
    },
}

# Each gesture: the person, and per target the keys (seconds, move in metres, turn in degrees)
# between rest at the start and rest at the end.
GESTURES = {
    # Her opening "Hi": a small nod with the head to one side.
    "marla-greet": ("marla", 1.4, {
        "Head": [(0.35, (0, 0, 0), (8, 0, -5)), (0.8, (0, 0, 0), (-2, 0, -4))],
    }),
    # "It's been a rough week": eyes to the table, then back to the trainee.
    "marla-look-down": ("marla", 2.6, {
        "Head": [(0.6, (0, -0.01, 0.01), (16, -6, 3)), (1.9, (0, -0.01, 0.01), (14, -4, 2))],
    }),
    # Telling what happened: her right hand lifts from the table and opens toward the trainee.
    "marla-open-hand": ("marla", 3.0, {
        "Right Hand": [(0.7, (-0.03, 0.1, -0.06), (0, 25, -35)), (2.1, (-0.02, 0.09, -0.05), (0, 20, -30))],
        "Head": [(0.7, (0, 0, 0), (-3, 0, 3)), (2.1, (0, 0, 0), (-2, 0, 2))],
    }),
    # "In front of everyone": a glance away, toward the door, as if the room were still there.
    "marla-glance-away": ("marla", 2.4, {
        "Head": [(0.5, (0, 0, 0), (4, -24, 0)), (1.7, (0, 0, 0), (5, -22, 0))],
    }),
    # "It was awful": a slow shake of the head.
    "marla-head-shake": ("marla", 1.8, {
        "Head": [(0.35, (0, 0, 0), (6, 9, 0)), (0.8, (0, 0, 0), (7, -9, 0)), (1.25, (0, 0, 0), (6, 7, 0))],
    }),
    # "Letting the whole team down": her hand goes to her chest, her head drops a little.
    "marla-hand-to-chest": ("marla", 3.4, {
        "Right Hand": [(0.8, (-0.13, 0.2, -0.38), (-20, 60, -20)), (2.5, (-0.13, 0.2, -0.38), (-20, 60, -20))],
        "Head": [(0.8, (0, 0, 0), (12, 0, 0)), (2.5, (0, 0, 0), (10, 0, 2))],
    }),
    # "Thank you for listening": a warm nod.
    "marla-nod": ("marla", 1.3, {
        "Head": [(0.3, (0, 0, 0), (10, 0, 0)), (0.7, (0, 0, 0), (1, 0, 0)), (1.0, (0, 0, 0), (6, 0, 0))],
    }),
    # Her closing question: both hands open, head to one side, waiting for the answer.
    "marla-ask": ("marla", 3.2, {
        "Right Hand": [(0.8, (-0.03, 0.08, -0.05), (0, 22, -30)), (2.4, (-0.03, 0.08, -0.05), (0, 22, -30))],
        "Left Hand": [(0.8, (0.03, 0.08, -0.05), (0, -22, 30)), (2.4, (0.03, 0.08, -0.05), (0, -22, 30))],
        "Head": [(0.8, (0, 0, 0), (-2, 0, 7)), (2.4, (0, 0, 0), (-2, 0, 6))],
    }),
    # While Theo talks she turns up toward him, standing at her right shoulder.
    "marla-look-up-at-theo": ("marla", 4.2, {
        "Head": [(0.7, (0, 0, 0), (-8, 32, 0)), (3.4, (0, 0, 0), (-7, 30, 0))],
    }),
    # Theo points at her with his right hand as he speaks.
    "theo-point": ("theo", 2.6, {
        "Right Hand": [(0.6, (0.0, 0.42, 0.3), (-70, 0, -8)), (1.9, (0.0, 0.4, 0.3), (-68, 0, -8))],
        "Head": [(0.6, (0, 0, 0), (8, 0, 0)), (1.9, (0, 0, 0), (6, 0, 0))],
    }),
    # "Get it sorted": a short chop of the hand and a shake of the head.
    "theo-chop": ("theo", 2.0, {
        "Right Hand": [(0.4, (0.0, 0.3, 0.25), (-50, 0, -8)), (0.7, (0.0, 0.12, 0.28), (-30, 0, -8)),
                       (1.3, (0.0, 0.1, 0.2), (-20, 0, -8))],
        "Head": [(0.5, (0, 0, 0), (4, 8, 0)), (1.0, (0, 0, 0), (4, -8, 0)), (1.5, (0, 0, 0), (4, 0, 0))],
    }),
}


def quat_axis(degrees, axis):
    half = math.radians(degrees) / 2
    s = math.sin(half)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(half))


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def euler(x, y, z):
    """The runtime's Euler rotation: z about Z, then x about X, then y about Y (fixed axes)."""
    return quat_mul(quat_axis(y, (0, 1, 0)), quat_mul(quat_axis(x, (1, 0, 0)), quat_axis(z, (0, 0, 1))))


def placement(rest, move, turn):
    """The target moved by `move` and turned by `turn` on top of its rest rotation."""
    position = tuple(r + m for r, m in zip(rest["position"], move))
    rotation = quat_mul(euler(*rest["rotation"]), euler(*turn))
    if rotation[3] < 0:  # one sign for every key, so that components blend along the short way
        rotation = tuple(-c for c in rotation)
    return position, rotation


def clip(person, length, targets):
    curves = []
    for path, keys in targets.items():
        rest = REST[person][path]
        poses = [(0.0, (0, 0, 0), (0, 0, 0))] + keys + [(length, (0, 0, 0), (0, 0, 0))]
        placed = [(t,) + placement(rest, move, turn) for t, move, turn in poses]
        channels = [("localPosition." + c, lambda p, i=i: p[1][i]) for i, c in enumerate("xyz")]
        channels += [("localRotation." + c, lambda p, i=i: p[2][i]) for i, c in enumerate("xyzw")]
        for name, read in channels:
            curves.append({"path": path, "property": name,
                           "keys": [{"time": round(p[0], 4), "value": round(read(p), 5)} for p in placed]})
    return {"type": "AnimationClip", "fields": {"wrapMode": "Once", "curves": curves}}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "content", "animation", "gestures")
    os.makedirs(out, exist_ok=True)
    for name, (person, length, targets) in sorted(GESTURES.items()):
        with open(os.path.join(out, name + ".json"), "w") as f:
            json.dump(clip(person, length, targets), f, indent=1)
            f.write("\n")
    print("build-gesture-clips: wrote %d clips to %s" % (len(GESTURES), out))


if __name__ == "__main__":
    main()

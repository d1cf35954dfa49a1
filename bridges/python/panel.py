"""Ferrule's panel module: made by the _ferrule extension, which enters it in
sys.modules as it loads, so a generated script's "import panel" after
frglobals reads no file. This file serves a program that imports panel
before anything else of the bridge."""

import sys

import _ferrule

sys.modules[__name__] = _ferrule.panel

"""Ferrule's finder module: made by the _ferrule extension, which enters it in
sys.modules as it loads, so a generated script's "import finder" after
frglobals reads no file. This file serves a program that imports finder
before anything else of the bridge."""

import sys

import _ferrule

sys.modules[__name__] = _ferrule.finder

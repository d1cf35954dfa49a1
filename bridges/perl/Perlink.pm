package Perlink;

# The Ferrule bridge for Perl scripts: loading this module defines the
# packages Finder, Panel and Pasteboard (called with their package prefix,
# e.g. Finder::copy_files(\@names, $from, $to)) and the package variables
# $Perlink::NSStringPboardType, $Perlink::NSAlertDefaultReturn and the like.

use strict;
use warnings;

our $VERSION = '0.01';

require XSLoader;
XSLoader::load('Perlink', $VERSION);

1;

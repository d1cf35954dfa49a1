package PerlinkTest;

# Shared by Perlink's tests. `use PerlinkTest;` (before `use Perlink`) gives
# the process private home, data, cache, config, runtime and defaults areas,
# so pasteboards and settings never touch the user's; the helpers start
# sub-perls and `ferrule run` in the same areas.

use strict;
use warnings;
use File::Temp qw(tempdir);
use File::Path qw(make_path);
use File::Basename qw(dirname);
use IPC::Open3 qw(open3);
use Symbol qw(gensym);
use JSON::PP ();
use Exporter 'import';

our @EXPORT = qw(run_perl run_ferrule write_service recorded_panels unique_pasteboard rss_kb $ROOT $BINARY_DIR);

our $BINARY_DIR = $ENV{FERRULE_BINARY_DIR} or die "FERRULE_BINARY_DIR names the build tree\n";
our $ROOT;

BEGIN {
    $ROOT = tempdir('perlink-test-XXXXXX', TMPDIR => 1, CLEANUP => 1);
    $ENV{HOME} = "$ROOT/home";
    $ENV{XDG_DATA_HOME} = "$ROOT/data";
    $ENV{XDG_CACHE_HOME} = "$ROOT/cache";
    $ENV{XDG_CONFIG_HOME} = "$ROOT/config";
    $ENV{FERRULE_RUNTIME_DIR} = "$ROOT/run";
    $ENV{FERRULE_DEFAULTS} = "$ROOT/defaults.plist";
    make_path(map { "$ROOT/$_" } qw(home data cache config run services));
    chmod 0700, "$ROOT/run";
}

# A pasteboard name of its own for each use.
my $pasteboards = 0;
sub unique_pasteboard { return "perlink-test-$$-" . ++$pasteboards }

# Runs `cmd` with its standard output and error captured.
sub capture {
    my (@cmd) = @_;
    my $err = gensym;
    my $pid = open3(my $in, my $out, $err, @cmd);
    close $in;
    my ($stdout, $stderr) = ('', '');
    # Small outputs: read one stream after the other.
    { local $/; $stdout = <$out> // ''; $stderr = <$err> // ''; }
    waitpid $pid, 0;
    # A signal counts as a shell reports it: 128 + its number.
    return ($stdout, $stderr, $? & 127 ? 128 + ($? & 127) : $? >> 8);
}

# A sub-perl with Perlink on its path: (stdout, stderr, exit status).
sub run_perl {
    my ($code, @args) = @_;
    return capture($^X, '-I', "$BINARY_DIR/lib/perl5", '-e', $code, @args);
}

# Writes a service file <services>/<Group>/<Label>.pl.
sub write_service {
    my ($name, $text) = @_;
    my $path = "$ROOT/services/$name.pl";
    make_path(dirname($path));
    open my $fh, '>', $path or die "$path: $!";
    print $fh $text;
    close $fh;
    return $path;
}

# The host's own log goes to a file, so that its standard output is the
# service's result alone.
my $log_configured;
sub configure_log {
    return if $log_configured++;
    capture("$BINARY_DIR/bin/ferrule", 'defaults', 'write', 'QOLog:File', "$ROOT/ferrule.log");
}

# `ferrule run NAME --input INPUT` with scripted panels answering
# `answers` (a list of hashes) and recording what was shown.
sub run_ferrule {
    my (%o) = @_;
    configure_log();
    my $answers = "$ROOT/answers.jsonl";
    unlink "$ROOT/record.jsonl";
    open my $fh, '>', $answers or die $!;
    print $fh JSON::PP->new->canonical->encode($_), "\n" for @{ $o{answers} || [] };
    close $fh;
    local $ENV{FERRULE_PANELS} = 'scripted';
    local $ENV{FERRULE_PANEL_ANSWERS} = $answers;
    local $ENV{FERRULE_PANEL_RECORD} = "$ROOT/record.jsonl";
    my @command = $o{command} ? @{ $o{command} } : ('run', $o{service}, '--input', $o{input} // '');
    return capture("$BINARY_DIR/bin/ferrule", '--services', "$ROOT/services", @command);
}

# The panels the last run_ferrule showed, in order.
sub recorded_panels {
    open my $fh, '<', "$ROOT/record.jsonl" or return ();
    return map { JSON::PP->new->decode($_) } grep { /\S/ } <$fh>;
}

# This process's resident size in kB.
sub rss_kb {
    open my $fh, '<', '/proc/self/status' or die $!;
    while (<$fh>) { return $1 if /^VmRSS:\s+(\d+)\s+kB/ }
    die "no VmRSS in /proc/self/status\n";
}

1;

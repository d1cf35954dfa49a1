# No memory kept per call: 10,000 calls of each kind grow this process by
# less than 1 MB of resident memory (VmRSS from /proc/self/status). Under
# valgrind (PERLINK_LEAK_CALLS set lower) the same calls show any leak.
use strict;
use warnings;
use Test::More;
use lib do { (my $d = __FILE__) =~ s{[^/]+$}{lib}; $d };
use PerlinkTest;
use Perlink;

my $calls = $ENV{PERLINK_LEAK_CALLS} || 10_000;
my $pb = unique_pasteboard();
my ($t, $l, $h) = ($Perlink::NSStringPboardType, 'application/x-perlink-list+plist', 'application/x-perlink-hash+plist');
my $nested = [1, 2.5, 'text', [3, 'x'], { k => 'v', n => 7 }];
Pasteboard::declare_types($pb, [$t, $l, $h]);
Pasteboard::write_string($pb, $t, 'some text');
Pasteboard::write_array($pb, $l, $nested);
Pasteboard::write_hash($pb, $h, { a => $nested, b => 'c' });

# Writes go to a type the pasteboard does not list: the value is converted
# in full and the store refuses it at once, without the disk write that would
# make the loop slow.
my @kinds = (
    ['string conversions', sub { Pasteboard::write_string($pb, 'type/unlisted', 'some text'); Pasteboard::read_string($pb, $t) }],
    ['array conversions', sub { Pasteboard::write_array($pb, 'type/unlisted', $nested); Pasteboard::read_array($pb, $l) }],
    ['hash conversions', sub { Pasteboard::write_hash($pb, 'type/unlisted', { a => $nested, b => 'c' }); Pasteboard::read_hash($pb, $h) }],
    ['checks decided without a host', sub { Finder::copy_files([], 'a', 'b') + Finder::copy_files(['f'], 'a', '') }],
    ['host calls with no host', sub { Panel::show_info('t', 'm', undef, undef, undef) }],
    ['dying on a wrong kind', sub { eval { Finder::copy_files({ a => [1, 2] }, 'a', 'b') } }],
    ['dying on a wrong count', sub { eval { Pasteboard::read_string($pb) } }],
    ['dying on a value a property list cannot hold', sub { eval { Pasteboard::write_hash($pb, $h, { a => $nested, b => [1, { c => undef }] }) } }],
    ['dying on a type that is no string', sub { eval { Pasteboard::declare_types($pb, [$t, $nested]) } }],
    ['a flag that is no number, under fatal warnings', sub { use warnings FATAL => 'numeric'; eval { Panel::show_dir_open('/tmp/' . ('d' x 200), 'yes') } }],
);

for my $kind (@kinds) {
    my ($name, $call) = @$kind;
    $call->() for 1 .. 200; # warm up: first-use allocations are not leaks
    my $before = rss_kb();
    $call->() for 1 .. $calls;
    my $grown = rss_kb() - $before;
    if ($ENV{PERLINK_LEAK_CALLS}) {
        pass("$name: $calls calls (valgrind judges the memory)");
        next;
    }
    cmp_ok($grown, '<', 1024, "$name: $calls calls grow the process by $grown kB");
}

done_testing();

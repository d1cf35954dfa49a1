# The Perl conversion set, seen through pasteboard round trips: what a
# script value becomes on the platform side shows in what reads back.
use strict;
use warnings;
use utf8;
use Test::More;
use B ();
use Encode ();
use lib do { (my $d = __FILE__) =~ s{[^/]+$}{lib}; $d };
use PerlinkTest;
use Perlink;

my $T = $Perlink::NSStringPboardType;
my $L = 'application/x-perlink-test+plist';

sub fresh_pasteboard {
    my $pb = unique_pasteboard();
    Pasteboard::declare_types($pb, [$T, $L]);
    return $pb;
}

sub flags_of { my $o = B::svref_2object(\$_[0]); return $o->FLAGS }
sub is_string_value { my $f = flags_of($_[0]); return ($f & B::SVf_POK) && !($f & (B::SVf_IOK | B::SVf_NOK)) }
sub is_integer_value { my $f = flags_of($_[0]); return ($f & B::SVf_IOK) && !($f & B::SVf_POK) }
sub is_float_value { my $f = flags_of($_[0]); return ($f & B::SVf_NOK) && !($f & B::SVf_POK) }

subtest 'false values are none: writing one leaves the old value' => sub {
    my $pb = fresh_pasteboard();
    Pasteboard::write_string($pb, $T, 'kept');
    for my $case (['empty string', ''], ['"0"', '0'], ['0', 0], ['0.0', 0.0], ['undef', undef], ['reference to ""', \''],
        ['invalid UTF-8', "\xff\xfe"]) {
        Pasteboard::write_string($pb, $T, $case->[1]);
        is(Pasteboard::read_string($pb, $T), 'kept', "$case->[0] writes none");
    }
    Pasteboard::write_string($pb, $T, '0.0');
    is(Pasteboard::read_string($pb, $T), '0.0', 'the three characters 0.0 are a string');
    Pasteboard::write_string($pb, $T, \'followed');
    is(Pasteboard::read_string($pb, $T), 'followed', 'a reference to a string is followed one step');
    Pasteboard::write_string($pb, $T, 'wörld');
    my $back = Pasteboard::read_string($pb, $T);
    is($back, Encode::encode('UTF-8', 'wörld'), 'text comes back as its UTF-8 bytes');
    ok(!utf8::is_utf8($back), 'not flagged as UTF-8');
};

subtest 'array elements keep their kind and their places' => sub {
    my $pb = fresh_pasteboard();
    my $used = '12';
    { no warnings; my $x = $used + 0; }
    my $number = 5;
    Pasteboard::write_array($pb, $L, [2.5, 3, 'x', -7, $used, [1, 'y'], { k => 'v' }]);
    my $a = Pasteboard::read_array($pb, $L);
    is(scalar @$a, 7, 'every element');
    is($a->[0], '2.5', 'a float becomes its text');
    ok(is_string_value($a->[0]), '... as a string');
    is($a->[1], 3, 'an integer stays a number');
    ok(is_integer_value($a->[1]), '... as an integer');
    is($a->[2], 'x', 'a string');
    is($a->[3], -7, 'a negative integer');
    ok(is_integer_value($a->[4]), 'a string used as an integer is an integer');
    is_deeply($a->[5], [1, 'y'], 'nested array');
    is_deeply($a->[6], { k => 'v' }, 'nested hash');

    Pasteboard::write_string($pb, $T, $number);
    ok(!(flags_of($number) & B::SVf_POK), 'passing a number does not turn the variable into a string');
};

subtest 'empty and absent containers' => sub {
    my $pb = fresh_pasteboard();
    Pasteboard::write_array($pb, $L, [1]);
    for my $none (undef, '', 0) {
        Pasteboard::write_array($pb, $L, $none);
        is_deeply(Pasteboard::read_array($pb, $L), [1], 'a false value where an array is asked for writes none, without dying');
    }
    Pasteboard::write_array($pb, $L, []);
    is_deeply(Pasteboard::read_array($pb, $L), [], 'a reference to an empty array is not none');
    is(Finder::copy_files(undef, 'a', 'b'), 1, 'an undefined file list counts as empty');
};

subtest 'hashes: absent keys dropped; a dictionary is not an array' => sub {
    my $pb = fresh_pasteboard();
    Pasteboard::write_hash($pb, $L, { a => 1, b => 'x', c => [2, { d => 'e' }] });
    my $h = Pasteboard::read_hash($pb, $L);
    is_deeply($h, { a => 1, b => 'x', c => [2, { d => 'e' }] }, 'a hash comes back whole');
    Pasteboard::write_hash($pb, $L, { a => 1, '' => 2, '0' => 4, "\xff" => 5, b => 'x' });
    is_deeply(Pasteboard::read_hash($pb, $L), { a => 1, b => 'x' }, 'the keys "", "0" and one that is not UTF-8 are dropped with their values');
    is_deeply(Pasteboard::read_array($pb, $L), [], 'a dictionary is not read as an array');
    Pasteboard::write_array($pb, $L, [1, 2]);
    is_deeply(Pasteboard::read_hash($pb, $L), {}, 'an array is not read as a hash');
};

# What the null rule makes absent (undef, "", "0", 0, a hole), a false key,
# and what converts to nothing (a code reference, a glob, an object of a
# scalar) has no place in a property list: the write dies naming the value
# and its place, and the old value stays.
subtest 'a property-list write stores the whole value or dies and stores nothing' => sub {
    my $pb = fresh_pasteboard();
    Pasteboard::write_array($pb, $L, ['old']);
    my @holes;
    $holes[2] = 'x';
    my $undefined = qr/a property list cannot hold an undefined value at /;
    my $false = qr/a false value counts as absent, which a property list cannot hold at /;
    my $kinds = qr/a property list holds strings, numbers and references to arrays, hashes and plain scalars at /;
    my @cases = (
        ['undef', sub { Pasteboard::write_array($pb, $L, [1, undef, 3]) }, qr/^Pasteboard::write_array: argument 3 holds undef at \[1\]: $undefined/],
        ['a hole', sub { Pasteboard::write_array($pb, $L, \@holes) }, qr/^Pasteboard::write_array: argument 3 holds undef at \[0\]: $undefined/],
        ['the empty string', sub { Pasteboard::write_array($pb, $L, ['a', '', 'b']) }, qr/argument 3 holds the empty string at \[1\]: $false/],
        ['"0"', sub { Pasteboard::write_array($pb, $L, ['0']) }, qr/holds the string "0" at \[0\]: $false/],
        ['0', sub { Pasteboard::write_array($pb, $L, [1, 0]) }, qr/holds the number 0 at \[1\]: $false/],
        ['0.0', sub { Pasteboard::write_array($pb, $L, [0.0]) }, qr/holds the number 0 at \[0\]: $false/],
        ['a reference to 0', sub { Pasteboard::write_array($pb, $L, [\0]) }, qr/holds a reference to the number 0 at \[0\]: $false/],
        ['a reference to undef', sub { Pasteboard::write_array($pb, $L, [\undef]) }, qr/holds a reference to undef at \[0\]: $undefined/],
        ['deep in a hash', sub { Pasteboard::write_hash($pb, $L, { a => [{ b => '' }], c => 1 }) },
            qr/^Pasteboard::write_hash: argument 3 holds the empty string at \["a"\]\[0\]\["b"\]: $false/],
        ['a code reference', sub { Pasteboard::write_array($pb, $L, [1, [2, [sub { 3 }]]]) }, qr/holds a code reference at \[1\]\[1\]\[0\]: $kinds/],
        ['a glob', sub { Pasteboard::write_array($pb, $L, [*STDOUT]) }, qr/holds a glob at \[0\]: $kinds/],
        ['a reference to a reference', sub { Pasteboard::write_array($pb, $L, [\\'x']) }, qr/holds a reference to a reference at \[0\]: $kinds/],
        ['an object of a scalar', sub { Pasteboard::write_array($pb, $L, [bless \(my $o = 'x'), 'Some::Class']) },
            qr/holds an object of class Some::Class at \[0\]: $kinds/],
        ['text that is not UTF-8', sub { Pasteboard::write_array($pb, $L, ["\xff\xfe"]) },
            qr/holds a string that is not valid UTF-8 at \[0\]: a property list holds text as valid UTF-8 only at /],
    );
    for my $case (@cases) {
        my ($label, $call, $message) = @$case;
        ok(!eval { $call->(); 1 }, "$label dies");
        like($@, $message, '... naming the function, the value and its place');
        is_deeply(Pasteboard::read_array($pb, $L), ['old'], '... and the old value stays');
    }
    is_deeply(Panel::show_select('t', [undef, '', sub { 1 }]), [], 'a host call still takes such values, as none');
    Pasteboard::write_hash($pb, $L, { a => [1, 'b'] });
    is_deeply(Pasteboard::read_hash($pb, $L), { a => [1, 'b'] }, 'after the refusals a whole value is stored');
};

subtest 'declare_types dies on a type that is no string and keeps the types' => sub {
    my $pb = fresh_pasteboard();
    my @cases = (
        [['t', 3], qr/argument 2 holds the number 3 at \[1\]: a pasteboard type is a string at /],
        [[undef], qr/argument 2 holds undef at \[0\]: a pasteboard type is a string at /],
        [['t', '', 'u'], qr/argument 2 holds the empty string at \[1\]: a pasteboard type is a string, and a false one counts as absent at /],
        [['t', ['u']], qr/argument 2 holds a reference to an array at \[1\]: a pasteboard type is a string at /],
    );
    for my $case (@cases) {
        ok(!eval { Pasteboard::declare_types($pb, $case->[0]); 1 }, 'dies');
        like($@, qr/^Pasteboard::declare_types: $case->[1]/, '... naming the function, the argument and the element');
        is_deeply(Pasteboard::get_types($pb), [$T, $L], '... and the types stay');
    }
};

# Perl's integers hold 64 bits, so each comes back as it was written; one
# beyond 64 bits (written by another program) comes back as the text of
# all its digits, which neither an integer nor a float could keep.
subtest 'integers of any size keep their value' => sub {
    my $pb = fresh_pasteboard();
    my @mine = (~0, -9223372036854775807 - 1, 9223372036854775807, 1);
    Pasteboard::write_array($pb, $L, \@mine);
    my $back = Pasteboard::read_array($pb, $L);
    is_deeply($back, \@mine, 'the 64-bit edges round trip');
    ok(is_integer_value($_), "$_ is an integer") for @$back;

    my @beyond = ('1180591620717411303424', '-9223372036854775809', '18446744073709551616', '-' . ('9' x 38));
    Pasteboard::write_data($pb, $L, '<plist><array>' . join('', map { "<integer>$_</integer>" } @beyond) . '</array></plist>');
    $back = Pasteboard::read_array($pb, $L);
    is_deeply($back, \@beyond, 'beyond 64 bits: every digit');
    ok(is_string_value($_), "$_ is its decimal text") for @$back;
};

subtest 'platform values reaching Perl' => sub {
    my $pb = fresh_pasteboard();
    my $plist = <<'PLIST';
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>when</key><date>2024-05-06T07:08:09Z</date>
<key>real</key><real>2.5</real>
<key>int</key><integer>3</integer>
<key>big</key><integer>1099511627776</integer>
<key>yes</key><true/>
<key>bytes</key><data>AP8=</data>
<key>list</key><array><string>s</string><date>2024-05-06T07:08:09Z</date></array>
</dict></plist>
PLIST
    Pasteboard::write_data($pb, $L, $plist);
    my $h = Pasteboard::read_hash($pb, $L);
    ok(exists $h->{when} && !defined $h->{when}, 'a date gives its key an undefined value');
    is($h->{real}, 2.5, 'a double');
    ok(is_float_value($h->{real}), '... as a floating scalar');
    is($h->{int}, 3, 'an integer');
    ok(is_integer_value($h->{int}), '... as an integer scalar');
    is($h->{big}, 1099511627776, 'a 64-bit integer keeps its value');
    is($h->{yes}, 1, 'true is 1');
    is($h->{bytes}, "\0\xff", 'data becomes a byte string');
    is_deeply($h->{list}, ['s', undef], 'a date inside an array is undefined too');

    Pasteboard::write_data($pb, $T, "\0\x01\xff");
    is(Pasteboard::read_data($pb, $T), "\0\x01\xff", 'bytes round trip');
    is(Pasteboard::read_data($pb, 'type/not-listed'), undef, 'a type not listed reads undef');
    is(Pasteboard::read_string($pb, 'type/not-listed'), undef, '... as a string too');
    is_deeply(Pasteboard::read_array($pb, 'type/not-listed'), [], '... an empty array');
    is_deeply(Pasteboard::read_hash($pb, 'type/not-listed'), {}, '... an empty hash');
    is_deeply(Pasteboard::get_types($pb), [$T, $L], 'get_types lists the declared types');
};

subtest 'a value of the wrong kind dies with a message naming the argument' => sub {
    my $pb = fresh_pasteboard();
    my @cycle;
    push @cycle, \@cycle;
    tie my @tied, 'TiedList';
    my @holding = (1, 2);
    tie $holding[1], 'TiedValue';
    my @cases = (
        [sub { Finder::copy_files('plain', 'a', 'b') }, qr/^Finder::copy_files: argument 1 must be a reference to an array, not a plain scalar at /],
        [sub { Finder::copy_files({}, 'a', 'b') }, qr/^Finder::copy_files: argument 1 must be a reference to an array, not a reference to a hash at /],
        [sub { Pasteboard::write_hash($pb, $L, [1]) }, qr/^Pasteboard::write_hash: argument 3 must be a reference to a hash, not a reference to an array at /],
        [sub { Finder::open_url(['x']) }, qr/^Finder::open_url: argument 1 must be a string, not a reference to an array at /],
        [sub { Pasteboard::write_data($pb, $L, {}) }, qr/^Pasteboard::write_data: argument 3 must be a byte string, not a reference to a hash at /],
        [sub { Panel::show_dir_open('/', [1]) }, qr/^Panel::show_dir_open: argument 2 must be a number, not a reference to an array at /],
        [sub { Pasteboard::write_array($pb, $L, \@cycle) }, qr/^Pasteboard::write_array: argument 3 nests arrays or hashes too deeply/],
        [sub { Pasteboard::write_array($pb, $L, \@tied) }, qr/^Pasteboard::write_array: argument 3 must be a reference to an array that is not tied/],
        [sub { Pasteboard::write_array($pb, $L, \@holding) }, qr/^Pasteboard::write_array: argument 3 holds a tied element, which cannot be passed/],
    );
    for my $case (@cases) {
        ok(!eval { $case->[0]->(); 1 }, 'dies');
        like($@, $case->[1], 'with its message');
    }
};

done_testing();

package TiedList;
sub TIEARRAY { bless [], shift }
sub FETCHSIZE { 1 }
sub FETCH { die "FETCH must not run\n" }

package TiedValue;
sub TIESCALAR { bless [], shift }
sub FETCH { die "FETCH must not run\n" }

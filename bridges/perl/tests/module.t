# Perlink as a module: loading and its version check, the registered
# functions and their usage messages, the package variables, and what the
# functions answer when no host is running.
use strict;
use warnings;
use Test::More;
use B ();
use lib do { (my $d = __FILE__) =~ s{[^/]+$}{lib}; $d };
use PerlinkTest;
use Perlink;

# Name, number of arguments, usage message: in registration order.
my @functions = (
    ['Finder::select_file', 2, 'Usage: Finder::select_file(fname, dirname)'],
    ['Finder::open_file', 2, 'Usage: Finder::open_file(fname, appname)'],
    ['Finder::open_url', 1, 'Usage: Finder::open_url(url)'],
    ['Finder::move_files', 3, 'Usage: Finder::move_files(flist, srcd, dstd)'],
    ['Finder::copy_files', 3, 'Usage: Finder::copy_files(flist, srcd, dstd)'],
    ['Finder::recycle_files', 2, 'Usage: Finder::recycle_files(flist, srcd)'],
    ['Finder::delete_files', 2, 'Usage: Finder::delete_files(flist, srcd)'],
    ['Finder::launch_app', 1, 'Usage: Finder::launch_app(appname)'],
    ['Panel::show_info', 5, 'Usage: Panel::show_info(ttl, msg, def, alt, oth)'],
    ['Panel::show_alert', 5, 'Usage: Panel::show_alert(ttl, msg, def, alt, oth)'],
    ['Panel::show_prompt', 1, 'Usage: Panel::show_prompt(ttl)'],
    ['Panel::show_dir_open', 2, 'Usage: Panel::show_dir_open(dirpath, okmult)'],
    ['Panel::show_file_open', 3, 'Usage: Panel::show_file_open(dirpath, ftypes, okmult)'],
    ['Panel::show_file_save', 2, 'Usage: Panel::show_file_save(dirpath, fname)'],
    ['Panel::show_select', 2, 'Usage: Panel::show_select(ttl, slist)'],
    ['Panel::show_select_indices', 2, 'Usage: Panel::show_select_indices(ttl, slist)'],
    ['Pasteboard::get_types', 1, 'Usage: Pasteboard::get_types(pbname)'],
    ['Pasteboard::declare_types', 2, 'Usage: Pasteboard::declare_types(pbname, pbtypes)'],
    ['Pasteboard::read_data', 2, 'Usage: Pasteboard::read_data(pbname, pbtype)'],
    ['Pasteboard::write_data', 3, 'Usage: Pasteboard::write_data(pbname, pbtype, pbdata)'],
    ['Pasteboard::read_string', 2, 'Usage: Pasteboard::read_string(pbname, pbtype)'],
    ['Pasteboard::write_string', 3, 'Usage: Pasteboard::write_string(pbname, pbtype, pbstrg)'],
    ['Pasteboard::read_array', 2, 'Usage: Pasteboard::read_array(pbname, pbtype)'],
    ['Pasteboard::write_array', 3, 'Usage: Pasteboard::write_array(pbname, pbtype, pbplist)'],
    ['Pasteboard::read_hash', 2, 'Usage: Pasteboard::read_hash(pbname, pbtype)'],
    ['Pasteboard::write_hash', 3, 'Usage: Pasteboard::write_hash(pbname, pbtype, pbplist)'],
);

subtest 'the 26 functions, from the source Perlink, die with their usage on a wrong count' => sub {
    no strict 'refs';
    my @defined = map { my $p = $_; map { "${p}::$_" } grep { defined &{"${p}::$_"} } keys %{"${p}::"} } qw(Finder Panel Pasteboard);
    is_deeply([sort @defined], [sort map { $_->[0] } @functions], 'exactly these functions');
    for my $f (@functions) {
        my ($name, $arity, $usage) = @$f;
        is(B::svref_2object(\&{$name})->FILE, 'Perlink', "$name comes from Perlink");
        for my $count ($arity - 1, $arity + 1) {
            my @args = ('x') x $count;
            ok(!eval { &{$name}(@args); 1 }, "$name with $count arguments dies");
            like($@, qr/^\Q$usage\E at \S+ line \d+\.$/, '... with its usage message');
        }
    }
};

subtest 'package variables' => sub {
    my %expected = (
        NSAlertDefaultReturn => 1,
        NSAlertAlternateReturn => 0,
        NSAlertOtherReturn => -1,
        NSAlertErrorReturn => -2,
        NSGeneralPboard => 'general',
        NSStringPboardType => 'text/plain;charset=utf-8',
        NSTabularTextPboardType => 'text/tab-separated-values;charset=utf-8',
        NSFileContentsPboardType => 'application/octet-stream',
        NSFilenamesPboardType => 'application/x-ferrule-filenames+plist',
        NSHTMLPboardType => 'text/html',
        NSRTFDPboardType => 'application/x-rtfd',
        NSRTFPboardType => 'text/rtf',
        NSURLPboardType => 'text/uri-list',
        NSVCardPboardType => 'text/vcard',
        NSPDFPboardType => 'application/pdf',
        NSColorPboardType => 'application/x-ferrule-color+plist',
        NSFontPboardType => 'application/x-ferrule-font+plist',
        NSPICTPboardType => 'image/x-pict',
        NSPostScriptPboardType => 'application/postscript',
        NSRulerPboardType => 'application/x-ferrule-ruler+plist',
        NSTIFFPboardType => 'image/tiff',
    );
    no strict 'refs';
    is(${"Perlink::$_"}, $expected{$_}, "\$Perlink::$_") for sort keys %expected;
    is($Perlink::VERSION, '0.01', 'module version');
    my ($out, $err, $status) = run_perl('use Perlink; print $Perlink::NSAlertOtherReturn', '-w');
    is($out, '-1', 'a script reading one variable once ...');
    is($err, '', '... draws no "used only once" warning');
};

subtest 'the version check' => sub {
    my $code = <<'PERL';
require XSLoader;
for my $case (
    sub { XSLoader::load('Perlink', '0.02') },
    sub { local $Perlink::VERSION = '0.03'; XSLoader::load('Perlink') },
    sub { local $Perlink::XS_VERSION = '0.04'; local $Perlink::VERSION = '0.01'; XSLoader::load('Perlink') },
    sub { local $Perlink::VERSION = '0.01'; XSLoader::load('Perlink', '0.01') },
    sub { XSLoader::load('Perlink') },
) {
    print eval { $case->(); 1 } ? "loaded\n" : $@;
}
print defined &Finder::copy_files ? "defined\n" : "missing\n";
PERL
    my ($out, $err, $status) = run_perl($code);
    my @lines = split /\n/, $out;
    like($lines[0], qr/^Perlink object version 0\.01 does not match bootstrap parameter 0\.02 at /, 'a bootstrap argument');
    like($lines[1], qr/^Perlink object version 0\.01 does not match \$Perlink::VERSION 0\.03 at /, '$Perlink::VERSION');
    like($lines[2], qr/^Perlink object version 0\.01 does not match \$Perlink::XS_VERSION 0\.04 at /, '$Perlink::XS_VERSION first');
    is($lines[3], 'loaded', 'the matching version loads');
    is($lines[4], 'loaded', 'no version anywhere passes');
    is($lines[5], 'defined', 'the functions exist once loaded');
    is($status, 0, 'clean exit') or diag $err;
};

subtest 'functions that return nothing' => sub {
    my $pb = unique_pasteboard();
    my $t = $Perlink::NSStringPboardType;
    my @calls = (
        ['declare_types', sub { Pasteboard::declare_types($pb, [$t]) }],
        ['write_string', sub { Pasteboard::write_string($pb, $t, 'x') }],
        ['write_data', sub { Pasteboard::write_data($pb, $t, 'x') }],
        ['write_array', sub { Pasteboard::write_array($pb, $t, [1]) }],
        ['write_hash', sub { Pasteboard::write_hash($pb, $t, { a => 1 }) }],
    );
    for my $c (@calls) {
        my @list = $c->[1]->();
        is(scalar @list, 0, "$c->[0] returns an empty list");
        my $scalar = $c->[1]->();
        ok(!defined $scalar, "$c->[0] is undef in scalar context");
    }
};

subtest 'without a host' => sub {
    my @cases = (
        ['copy_files([], a, b)', sub { Finder::copy_files([], 'a', 'b') }, 1],
        ['move_files([], a, b)', sub { Finder::move_files([], 'a', 'b') }, 1],
        ['copy_files([], a, "")', sub { Finder::copy_files([], 'a', '') }, 0],
        ['copy_files([f], "", b)', sub { Finder::copy_files(['f'], '', 'b') }, 0],
        ['recycle_files([f], "0")', sub { Finder::recycle_files(['f'], '0') }, 0],
        ['delete_files([], d)', sub { Finder::delete_files([], 'd') }, 1],
        ['copy_files([f], a, b)', sub { Finder::copy_files(['f'], 'a', 'b') }, 0],
        ['open_url(url)', sub { Finder::open_url('http://example.org/') }, 0],
        ['launch_app("")', sub { Finder::launch_app('') }, 0],
        ['show_info', sub { Panel::show_info('t', 'm', undef, undef, undef) }, -2],
        ['show_alert', sub { Panel::show_alert('t', 'm', undef, undef, undef) }, -2],
    );
    is($_->[1]->(), $_->[2], $_->[0]) for @cases;
    is(Panel::show_prompt('t'), undef, 'show_prompt is undef');
    is(Panel::show_file_save('/', 'f'), undef, 'show_file_save is undef');
    is_deeply(Panel::show_select('t', ['a']), [], 'show_select is an empty array');
    is_deeply(Panel::show_select_indices('t', ['a']), [], 'show_select_indices too');
    is_deeply(Panel::show_file_open('/', [], 1), [], 'show_file_open too');
    is_deeply(Panel::show_dir_open('/', 0), [], 'show_dir_open too');
};

subtest 'a flag that is text, not a number, under fatal warnings' => sub {
    # Reading such text as a number would warn; the warning made fatal must
    # not die out of the middle of the call.
    use warnings FATAL => 'numeric';
    my $got = eval { Panel::show_dir_open('/', 'yes') };
    is($@, '', 'show_dir_open(dir, "yes") does not die');
    is_deeply($got, [], '... and answers as any call without a host');
    $got = eval { Panel::show_file_open('/', ['txt'], '2 apples') };
    is($@, '', 'show_file_open(dir, types, "2 apples") does not die');
    is_deeply($got, [], '... either');
};

done_testing();

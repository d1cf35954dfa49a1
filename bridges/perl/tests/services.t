# Perl services through the host: `ferrule run` starts perl on the generated
# file with Perlink from PLContext's resources, serves the script's Finder and
# Panel calls while it runs (scripted panels here), and reports failures.
use strict;
use warnings;
use Test::More;
use File::Find ();
use lib do { (my $d = __FILE__) =~ s{[^/]+$}{lib}; $d };
use PerlinkTest;

-x "$BINARY_DIR/bin/ferrule" or plan skip_all => "build ferrule and PLContext first";

my $upper = <<'PERL';
# @ferrule.timeout 10
sub runService {
    my ($pb) = @_;
    my $t = $Perlink::NSStringPboardType;
    my $text = Pasteboard::read_string($pb, $t);
    Pasteboard::declare_types($pb, [$t]);
    Pasteboard::write_string($pb, $t, uc $text);
}
PERL

sub generated_file {
    my ($name) = @_;
    my @found;
    File::Find::find(sub { push @found, $File::Find::name if /\Q$name\E.*\.pl$/ }, "$ROOT/cache");
    return $found[0];
}

subtest 'a service that upper-cases its input' => sub {
    my $service = write_service('Text/Upper', $upper);
    my ($out, $err, $status) = run_ferrule(service => 'Text/Upper', input => 'hello, perl');
    is($status, 0, 'succeeds') or diag $err;
    is($out, "HELLO, PERL\n", 'prints the result');
    like($err, qr/DEBUG: Perl script file doesn't exist; creating it now\./, 'the generated file is made');
    my $file = generated_file('Upper');
    ok($file, 'in the cache directory') or return;
    my $text = do { local (@ARGV, $/) = $file; <> };
    is($text, "#!/usr/bin/perl\n\nuse Perlink;\n\n$upper\nrunService(\$ARGV[0]);\n", 'loads Perlink, holds the script, calls runService');

    utime time, time + 5, $service;
    ($out, $err, $status) = run_ferrule(service => 'Text/Upper', input => 'again');
    is($out, "AGAIN\n", 'a changed service runs');
    like($err, qr/DEBUG: Perl script file is stale\. Will recreate it\./, 'from a rewritten file');
};

subtest 'a new service from the template passes its input through' => sub {
    my ($out, $err, $status) = run_ferrule(command => ['new', 'Made/FromTemplate', '--language', 'pl']);
    is($status, 0, 'ferrule new makes a Perl service') or diag $err;
    ($out, $err, $status) = run_ferrule(service => 'Made/FromTemplate', input => 'as it was');
    is($out, "as it was\n", 'which runs') or diag $err;
};

subtest 'failures are reported like a Ruby service' => sub {
    my @cases = (
        ['Fail/Exit', "sub runService { exit 3 }\n", 3],
        ['Fail/Die', "sub runService { die \"no\\n\" }\n", 255],
        ['Fail/Empty', '', 255],
    );
    for my $case (@cases) {
        my ($name, $script, $code) = @$case;
        write_service($name, $script);
        my ($out, $err, $status) = run_ferrule(service => $name, input => 'x');
        is($status, 1, "$name fails");
        like($err, qr/ERROR: Perl subtask completed with error $code\./, '... with the log line');
        like($err, qr/Perl service failed with error: $code\./, '... and the message');
        my @panels = recorded_panels();
        is_deeply([map { [$_->{title}, $_->{message}] } @panels], [['Ferrule Service Error', "Perl service failed with error: $code."]],
            '... in the alert');
    }

    write_service('Fail/Slow', "# \@ferrule.timeout 0\nsub runService { sleep 30 }\n");
    my ($out, $err, $status) = run_ferrule(service => 'Fail/Slow', input => 'x');
    is($status, 1, 'a service past its time limit fails');
    like($err, qr/WARNING: Terminating perl subtask due to timeout\./, '... terminated');
    my @panels = recorded_panels();
    is_deeply([map { [$_->{title}, $_->{message}] } @panels], [['Ferrule Service Timeout', 'Perl service failed due to timeout.']],
        '... with the time-out alert');
};

subtest 'panels shown by the host' => sub {
    write_service('Ask/Panels', <<'PERL');
sub runService {
    my ($pb) = @_;
    my @r;
    push @r, Panel::show_info('', undef, undef, undef, undef);
    push @r, Panel::show_info('0', 'm', 'OK', undef, undef);
    push @r, Panel::show_alert(undef, undef, 'a', 'b', 'c') == $Perlink::NSAlertOtherReturn ? 'other' : 'not other';
    my $chosen = Panel::show_select(undef, ['a', '', 2.5, 3]);
    push @r, ref($chosen) . scalar(@$chosen);
    push @r, join(',', @{ Panel::show_select_indices('pick', ['a', 'b', 'c']) });
    push @r, scalar @{ Panel::show_file_open('/tmp', ['txt'], $_) } for ('1', '0', '');
    push @r, Panel::show_prompt(undef) // 'undef';
    push @r, Panel::show_file_save('/tmp', 'f.txt') // 'undef';
    push @r, scalar @{ Panel::show_dir_open('/tmp', 2.5) };
    Pasteboard::declare_types($pb, [$Perlink::NSStringPboardType]);
    Pasteboard::write_string($pb, $Perlink::NSStringPboardType, join(' ', @r));
}
PERL
    my @answers = ({ button => 1 }, { button => 0 }, { button => -1 }, { cancel => 1 }, { selection => [2, 0] },
        { paths => ['/tmp/a.txt', '/tmp/b.txt'] }, { cancel => 1 }, { cancel => 1 }, { text => 'typed' }, { cancel => 1 }, { path => '/tmp' });
    my ($out, $err, $status) = run_ferrule(service => 'Ask/Panels', input => 'x', answers => \@answers);
    is($status, 0, 'succeeds') or diag $err;
    is($out, "1 0 other ARRAY0 2,0 2 0 0 typed undef 1\n", 'the answers reach the script');
    my @p = recorded_panels();
    is(scalar @p, 11, 'eleven panels');
    is_deeply([@{ $p[0] }{qw(kind title message)}], ['info', 'Alert', 'No Message'], 'show_info with "" and undef: "Alert", "No Message"');
    is_deeply($p[0]{buttons}, [undef, undef, undef], '... and no button labels');
    is($p[1]{title}, 'Alert', 'a title "0" is the default title too');
    is_deeply([@{ $p[2] }{qw(kind title message)}], ['alert', 'Info', 'No Message'], 'show_alert defaults');
    is_deeply($p[2]{buttons}, ['a', 'b', 'c'], '... with its labels');
    is($p[3]{title}, 'Choose an item from the list.', 'show_select default title');
    is_deeply($p[3]{items}, ['a', undef, '2.5', 3], 'items: "" as null, a float as its text, an integer as a number');
    ok(!$p[3]{indicesOnly} && $p[4]{indicesOnly}, 'select and select_indices');
    is_deeply([map { $_->{allowMultiple} ? 1 : 0 } @p[5 .. 7]], [1, 0, 0], 'multiple: "1" yes, "0" and "" no');
    ok($p[5]{allowFiles} && !$p[5]{allowDirectories}, 'show_file_open opens files only');
    is_deeply($p[5]{fileTypes}, ['txt'], '... of the given types');
    is($p[8]{title}, 'Enter some text', 'show_prompt default title');
    ok($p[10]{allowDirectories} && !$p[10]{allowFiles} && $p[10]{allowMultiple}, 'show_dir_open: directories, 2.5 is true');
};

subtest 'Finder calls reach the host' => sub {
    my ($from, $to) = ("$ROOT/from", "$ROOT/to");
    mkdir $_ for $from, $to;
    open my $fh, '>', "$from/f.txt" or die $!;
    print $fh "content";
    close $fh;
    write_service('Files/Copy', <<'PERL');
sub runService {
    my ($pb) = @_;
    my $t = $Perlink::NSStringPboardType;
    my ($from, $to) = split /\|/, Pasteboard::read_string($pb, $t);
    my $copied = Finder::copy_files(['f.txt'], $from, $to);
    my $missing = Finder::copy_files(['nothing.txt'], $from, $to);
    Pasteboard::declare_types($pb, [$t]);
    Pasteboard::write_string($pb, $t, "$copied $missing");
}
PERL
    my ($out, $err, $status) = run_ferrule(service => 'Files/Copy', input => "$from|$to");
    is($out, "1 0\n", 'copy_files answers 1, and 0 for a missing file') or diag $err;
    ok(-f "$to/f.txt", 'the host copied the file');
};

subtest 'syntax check and interpreter setting' => sub {
    write_service('Check/Bad', "sub runService { my \$x = ; }\n");
    my ($out, $err, $status) = run_ferrule(command => ['check', 'Check/Bad']);
    is($status, 1, 'a syntax error fails the check');
    my @p = recorded_panels();
    is(scalar @p, 1, 'one alert');
    like($p[0]{message} // '', qr/syntax error at \S+Bad-\w+\.pl line \d+/, "with perl's message");
    ($out, $err, $status) = run_ferrule(command => ['check', 'Text/Upper']);
    is($status, 0, 'a sound service passes') or diag $err;
    is(scalar(() = recorded_panels()), 0, 'without an alert');

    run_ferrule(command => ['defaults', 'write', 'PLContext:Interpreter', "$ROOT/no-such-perl"]);
    ($out, $err, $status) = run_ferrule(service => 'Text/Upper', input => 'still');
    is($out, "STILL\n", 'a missing custom interpreter falls back to /usr/bin/perl');
    like($err, qr/Warning: Unable to use custom interpreter \(\Q$ROOT\E\/no-such-perl\) because it cannot be found or is not a valid executable\. Reverting to the default interpreter \(\/usr\/bin\/perl\)\./,
        '... with the warning');
    run_ferrule(command => ['defaults', 'delete', 'PLContext:Interpreter']);
};

done_testing();
